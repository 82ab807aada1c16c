"""Prints a workbook's sheets, column widths and cells as JSON, read with openpyxl."""
import json
import sys

from openpyxl import load_workbook
from openpyxl.utils import column_index_from_string

book = load_workbook(sys.argv[1])
sheet = book.worksheets[0]
out = {
    "sheets": book.sheetnames,
    "widths": {str(column_index_from_string(k)): v.width for k, v in sheet.column_dimensions.items() if v.width},
    "cells": [[c.row, c.column, c.value if isinstance(c.value, str) else repr(c.value), c.data_type]
              for row in sheet.iter_rows() for c in row if c.value is not None],
}
json.dump(out, sys.stdout, ensure_ascii=True)
