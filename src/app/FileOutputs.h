#pragma once
// The File menu's outputs of every listed data set (a workbook, a report): one entry each,
// with the texts its menu item, file dialog, progress and failure show, and its writer. A new
// output is one entry here and one writer.

#include "analysis/StepFinder.h"
#include "platform/MessageSeam.h"
#include "platform/ProgressSeam.h"

#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace grendalux {

class TDataSet;

// What an output is written from: the data sets in the list's order, the marked range and
// the steps as the step table shows them.
struct TOutputInput {
  std::vector<TDataSet*> Sets;
  // The marked range in seconds; the whole runs when nothing is marked.
  double From = -std::numeric_limits<double>::infinity();
  double To = std::numeric_limits<double>::infinity();
  analysis::TStepOptions Steps;
  // Steps a person has already edited (deleted, merged), used instead of finding them.
  std::map<const TDataSet*, std::vector<analysis::TStep>> EditedSteps;
};

struct TFileOutput {
  const char* ObjectName;  // the menu item's
  QString MenuCaption;
  QString Hint;           // the menu item's tool tip and status tip
  bool InExportMenu;      // in File > Export, or in the File menu itself
  QString DialogCaption;  // the save dialog's, and the failure message's
  QString Filter;         // the save dialog's, "Description (*.ext)|*.ext"
  QString Suffix;         // added to a file name chosen without one
  QString NameForMany;    // the proposed file name for more than one data set
  bool WithRecording;     // the data set being recorded is written too
  QString WorkText;       // the progress dialog's
  QString FailureText;    // "%1": the writer's failure
  // Writes the output to path; the failure's text, empty when written.
  std::function<QString(const QString& path, const TOutputInput& input, const TProgress& progress)>
      Write;
};

// In menu order.
[[nodiscard]] const std::vector<TFileOutput>& FileOutputs();

// What saving or an output says when there is no data set to write.
[[nodiscard]] TMessage NoGraphSelected();

}  // namespace grendalux
