#!/usr/bin/python3
"""Writes tests/ui/data/three_sheets.xlsx with openpyxl (Debian's python3-openpyxl):
a workbook as a user keeps research data in, with more than the sheet reads.

  数据  the data: names in row 1, two columns of numbers below
  说明  a note in words
  汇总  a formula over the data (openpyxl stores it without a computed value)

The window's tests save over it and check that the original bytes stay when
the user does not agree to lose the other sheets.
"""
import pathlib
import sys

import openpyxl

out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tests/ui/data/three_sheets.xlsx")
book = openpyxl.Workbook()
data = book.active
data.title = "数据"
data.append(["身高", "体重"])
for row in [[170, 65.5], [162, 58], [181, 77.25]]:
    data.append(row)
notes = book.create_sheet("说明")
notes["A1"] = "2024年3月测量"
summary = book.create_sheet("汇总")
summary["A1"] = "平均身高"
summary["B1"] = "=AVERAGE(数据!A2:A4)"
book.save(out)
