#!/usr/bin/python3
"""Writes tests/ui/data/three_sheets.xlsx with openpyxl (Debian's python3-openpyxl):
a workbook as a user keeps research data in, with more than the sheet reads.

  数据  the data: names in row 1; 身高 and 体重, and 差 = 身高 - 体重 as a formula
  说明  a note in words
  汇总  a formula over the data

openpyxl stores formulas without their results; a spreadsheet program stores
the result it computed beside each formula. The results of 数据's formulas
are put in afterwards as Excel would have stored them (computed here), so the
sheet reads as a spreadsheet shows it.

The window's tests save over it and check that the original bytes stay when
the user does not agree to lose the other sheets and the formulas.
"""
import pathlib
import re
import sys
import zipfile

import openpyxl

out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tests/ui/data/three_sheets.xlsx")
rows = [[170, 65.5], [162, 58], [181, 77.25]]
book = openpyxl.Workbook()
data = book.active
data.title = "数据"
data.append(["身高", "体重", "差"])
for i, (height, weight) in enumerate(rows, start=2):
    data.append([height, weight, f"=A{i}-B{i}"])
notes = book.create_sheet("说明")
notes["A1"] = "2024年3月测量"
summary = book.create_sheet("汇总")
summary["A1"] = "平均身高"
summary["B1"] = "=AVERAGE(数据!A2:A4)"
book.save(out)

# The stored results of 数据's formulas.
with zipfile.ZipFile(out) as z:
    parts = {name: z.read(name) for name in z.namelist()}
sheet = parts["xl/worksheets/sheet1.xml"].decode()
for i, (height, weight) in enumerate(rows, start=2):
    result = height - weight
    text = repr(result).removesuffix(".0") if isinstance(result, float) else str(result)
    sheet, n = re.subn(rf"<f>A{i}-B{i}</f><v></v>", f"<f>A{i}-B{i}</f><v>{text}</v>", sheet)
    assert n == 1, i
parts["xl/worksheets/sheet1.xml"] = sheet.encode()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, content in parts.items():
        z.writestr(name, content)
