#!/usr/bin/env python3
"""Prints a workbook as JSON for the tests: each sheet's name and its rows of cell values
(dates as ISO 8601, empty cells as null), as openpyxl reads them, with text as spreadsheets
show it: openpyxl leaves the "_xHHHH_" escapes of cell text as they are in the file, while
spreadsheets decode them, and so does this."""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape


def cell(value):
    if isinstance(value, datetime.datetime):
        return value.isoformat(timespec="milliseconds")
    if isinstance(value, str):
        return unescape(value)
    return value


book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheets = []
for sheet in book.worksheets:
    rows = [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    sheets.append({"name": sheet.title, "rows": rows})
json.dump(sheets, sys.stdout)
