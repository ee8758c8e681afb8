#!/usr/bin/env python3
"""Prints a workbook as JSON for the tests: each sheet's name and its rows of cell values
(dates as ISO 8601, empty cells as null), as openpyxl reads them."""
import datetime
import json
import sys

import openpyxl


def cell(value):
    if isinstance(value, datetime.datetime):
        return value.isoformat(timespec="milliseconds")
    return value


book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheets = []
for sheet in book.worksheets:
    rows = [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    sheets.append({"name": sheet.title, "rows": rows})
json.dump(sheets, sys.stdout)
