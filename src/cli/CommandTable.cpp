// Every command of grendalux-cli with its synopsis, options and operands: the one place the
// command line is described.
//
// To add a command: write its Run function (reading its options through TArgs), declare it
// in Commands.h and add an entry below. To add an option: add it to the command's Options
// and to its Usage here, and read it in the command with args.Has/Text/Whole/Number. Then
// name the command or option in data/man/grendalux-cli.1 and data/completion/grendalux-cli;
// test_cli's help test fails until both do.

#include "cli/Commands.h"

#include <array>

namespace grendalux::cli {
namespace {

// Gives the command line its data: a row names a command, its options, the operand counts it takes
// and the function that runs it. An option with a second string takes a value, as from does with
// S; one without, such as json, is a bare switch. Rows whose synopsis takes FILE... have
// MaxOperands -1. The Run functions lean on these counts: RunConvert reads operands 0 and 1
// unchecked, and RunReport's row asks for two just as RunPlot's does. Looser rules are settled in
// the function: record allows no operand, and its parser then insists on OUT unless --stream is
// given.
const std::array kCommands = {
    TCommand{.Name = "info",
             .Usage = "info [--samples] FILE",
             .Options = {{"samples"}},
             .MinOperands = 1,
             .MaxOperands = 1,
             .MissingOperands = "FILE is missing",
             .Run = RunInfo},
    TCommand{
        .Name = "export",
        .Usage = "export [--format text] [--delimiter tab|comma|space|CHAR] [--from S] "
                 "[--to S] FILE OUT\n"
                 "  grendalux-cli export --format xlsx [--from S] [--to S] FILE... OUT.xlsx",
        .Options = {{"format", "FORMAT"}, {"delimiter", "DELIMITER"}, {"from", "S"}, {"to", "S"}},
        .MinOperands = 2,
        .MaxOperands = -1,
        .MissingOperands = "FILE and OUT are needed",
        .Run = RunExport},
    TCommand{.Name = "convert",
             .Usage = "convert IN OUT",
             .MinOperands = 2,
             .MaxOperands = 2,
             .MissingOperands = "IN and OUT are needed",
             .Run = RunConvert},
    TCommand{.Name = "stats",
             .Usage = "stats [--from S] [--to S] [--json] FILE...",
             .Options = {{"from", "S"}, {"to", "S"}, {"json"}},
             .MinOperands = 1,
             .MaxOperands = -1,
             .MissingOperands = "FILE is missing",
             .Run = RunStats},
    TCommand{.Name = "battery",
             .Usage = "battery [--json] FILE...",
             .Options = {{"json"}},
             .MinOperands = 1,
             .MaxOperands = -1,
             .MissingOperands = "FILE is missing",
             .Run = RunBattery},
    TCommand{
        .Name = "steps",
        .Usage = "steps [--tolerance F] [--min-seconds S] [--settle-seconds S] "
                 "[--json|--csv] FILE...",
        .Options =
            {{"tolerance", "F"}, {"min-seconds", "S"}, {"settle-seconds", "S"}, {"json"}, {"csv"}},
        .MinOperands = 1,
        .MaxOperands = -1,
        .MissingOperands = "FILE is missing",
        .Run = RunSteps},
    TCommand{.Name = "recover",
             .Usage = "recover [JOURNAL] OUT",
             .MinOperands = 1,
             .MaxOperands = 2,
             .MissingOperands = "OUT is needed, after an optional JOURNAL",
             .Run = RunRecover},
    TCommand{.Name = "plot",
             .Usage = "plot FILE... --graph "
                      "voltage|current|power|amp-hours|watt-hours|rpm|temp|thrust "
                      "[--with-scale] [--no-annotations] [--width W] [--height H] "
                      "OUT.png|OUT.pdf|OUT.svg\n"
                      "  grendalux-cli plot --x CHANNEL --y CHANNEL [--from S] [--to S] [--join] "
                      "[--width W] [--height H] FILE... OUT.png|OUT.pdf|OUT.svg",
             .Options = {{"graph", "GRAPH"},
                         {"with-scale"},
                         {"no-annotations"},
                         {"width", "W"},
                         {"height", "H"},
                         {"x", "CHANNEL"},
                         {"y", "CHANNEL"},
                         {"from", "S"},
                         {"to", "S"},
                         {"join"}},
             .MinOperands = 2,
             .MaxOperands = -1,
             .MissingOperands = "FILE and OUT are needed",
             .Run = RunPlot,
             .Widgets = true},
    TCommand{.Name = "report",
             .Usage = "report [--from S] [--to S] FILE... OUT.pdf",
             .Options = {{"from", "S"}, {"to", "S"}},
             .MinOperands = 2,
             .MaxOperands = -1,
             .MissingOperands = "FILE and OUT are needed",
             .Run = RunReport,
             .Widgets = true},
    TCommand{.Name = "devices",
             .Usage = "devices [--filter TEXT] [--demo]",
             .Options = {{"filter", "TEXT"}, {"demo"}},
             .Run = RunDevices},
    TCommand{.Name = "simulate",
             .Usage = "simulate serial-a|serial-b|pro|cable [--period MS] "
                      "[--profile steady|sweep|discharge]",
             .Options = {{"period", "MS"}, {"profile", "PROFILE"}},
             .MinOperands = 1,
             .MaxOperands = 1,
             .MissingOperands = "the meter is serial-a, serial-b, pro or cable",
             .Run = RunSimulate},
    TCommand{.Name = "record",
             .Usage = "record --meter serial --device PATH [--samples N | --seconds S] "
                      "[--name NAME] [--reconnect] [--stream jsonl|csv|influx] [MQTT...] "
                      "[CONDITION...] OUT\n"
                      "  grendalux-cli record --meter pro|cable --device SERIAL [--demo] "
                      "[--samples N | --seconds S] [--name NAME] [--reconnect] [--tare] "
                      "[--blades N] [--stream jsonl|csv|influx] [MQTT...] [CONDITION...] OUT\n"
                      "    OUT may be left out with --stream; so may the count, time and "
                      "stop condition (until Ctrl+C)\n"
                      "    --reconnect: a meter lost while recording is waited for (the same "
                      "device, tried every 2 s); the recording goes on when it is back\n"
                      "    MQTT: --mqtt HOST[:PORT] [--topic PREFIX] [--mqtt-user NAME] "
                      "(password in GRENDALUX_MQTT_PASSWORD)\n"
                      "    CONDITION: --start-above-amps A [--pre-seconds P] | --hold S | "
                      "--stop-below-volts V | --cells N --cutoff-per-cell V | "
                      "--stop-below-amps A | --stop-after-ah X | --stop-after-wh X",
             .Options = {{"meter", "METER"},
                         {"device", "DEVICE"},
                         {"samples", "N"},
                         {"seconds", "S"},
                         {"name", "NAME"},
                         {"reconnect"},
                         {"demo"},
                         {"tare"},
                         {"blades", "N"},
                         {"start-above-amps", "A"},
                         {"hold", "S"},
                         {"pre-seconds", "P"},
                         {"stop-below-volts", "V"},
                         {"cells", "N"},
                         {"cutoff-per-cell", "V"},
                         {"stop-below-amps", "A"},
                         {"stop-after-ah", "X"},
                         {"stop-after-wh", "X"},
                         {"stream", "FORMAT"},
                         {"mqtt", "HOST"},
                         {"topic", "PREFIX"},
                         {"mqtt-user", "NAME"}},
             .MinOperands = 0,
             .MaxOperands = 1,
             .MissingOperands = "OUT is missing",
             .Run = RunRecord},
};

}  // namespace

// The span points straight into kCommands, which has static storage, so it and the rows stay valid
// for the whole run and callers need not copy them. The array takes its length from its
// initialiser, so a new row changes the span's size with nothing to adjust here. The order in
// which source files set up their statics is not fixed, so call this from main onwards and not
// from another file's static initialiser.
std::span<const TCommand> Commands() { return kCommands; }

}  // namespace grendalux::cli
