#!/usr/bin/python3
"""check_reconciliation_test.py WORK: proves check_reconciliation.py passes a workbook laid out
as the program writes it, counts the documents needing a look as the program does, and catches
each kind of fault planted in a copy of that workbook, its CSV file or its plan."""

import copy
import csv
import datetime
import json
import os
import subprocess
import sys

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_reconciliation.py")
BUCKETS = ["Matched", "Value differs", "Date differs", "GSTIN differs", "In e-way bills only",
           "In books only", "Cancelled or rejected", "Credit and debit notes"]
PARTY_HEADER = ["Party GSTIN", "Month", "E-way bills", "EWB Taxable Value", "EWB Total Value",
                "Books documents", "Books Taxable Value", "Books Total Value",
                "Taxable Difference", "Total Difference"]
HEADER = ["Document No.", "Document Date", "GSTIN", "Taxable Value", "Total Value",
          "E-Way Bill No.", "EWB Document No.", "EWB Document Date", "EWB GSTIN",
          "EWB Taxable Value", "EWB Total Value", "EWB Status", "Differences", "Flags"]
DAY = datetime.datetime(2024, 4, 2)
GSTIN = "27ABCDE1234F1Z5"


def row(doc=None, bills=None, ewb_doc=None, books_total=None, bills_total=None, flags=None):
    books = [doc, DAY, GSTIN, 100.0, books_total or 118.0] if doc else [None] * 5
    bill = ([bills, ewb_doc, DAY, GSTIN, 100.0, bills_total or 118.0, None] if bills
            else [None] * 7)
    return books + bill + [None, flags]


def good_rows():
    return {
        "Matched": [
            row("inv-24-25-01001", "341100000001", "INV/24-25/1001"),
            row("DC-7", "341100000002 341100000003", "DC-7", bills_total=118.0,
                flags="Split over 2 e-way bills"),
        ],
        "Value differs": [row("INV/24-25/1005", "341100000005", "INV/24-25/1005",
                              books_total=560.0, bills_total=60.0)],
        "Date differs": [],
        "GSTIN differs": [],
        "In e-way bills only": [row(None, "341100000004", "INV/24-25/1003")],
        "In books only": [row("BK/24-25/00077")],
        "Cancelled or rejected": [row(None, "341100000009", "INV/24-25/1009")],
        "Credit and debit notes": [row("CN/24-25/3", flags="Credit note")],
    }


def party_rows(rows):
    """The By party lines the program writes for these rows: all on one GSTIN and month."""
    counted = [r for b in BUCKETS if b not in ("Cancelled or rejected", "Credit and debit notes")
               for r in rows[b]]
    bills = sum(len((r[5] or "").split()) for r in counted)
    bills_total = sum(r[10] for r in counted if r[5])
    books = sum(1 for r in counted if r[0])
    books_total = sum(r[4] for r in counted if r[0])
    return [[GSTIN, "Apr 2024", bills, 1.0, bills_total, books, 1.0, books_total, 0.0,
             round(bills_total - books_total, 2)]]


GOOD_PLAN = {
    "planted": [
        {"sheet": "In e-way bills only", "doc": "INV/24-25/1003"},
        {"sheet": "Value differs", "doc": "INV/24-25/1005", "bills_total": "60.00",
         "books_total": "560.00"},
        {"sheet": "In books only", "doc": "BK/24-25/00077"},
    ],
    "matched": ["INV/24-25/1001", "DC-7"],
    "needing_a_look": 3,
}


def write_workbook(path, rows, order=None, summary=None, parties=None):
    workbook = openpyxl.Workbook()
    workbook.remove(workbook.active)
    names = order or ["Summary"] + BUCKETS + ["By party"]
    for name in names:
        sheet = workbook.create_sheet(name)
        if name == "By party":
            sheet.append(PARTY_HEADER)
            for cells in parties or party_rows(rows):
                sheet.append(cells)
            continue
        if name == "Summary":
            sheet.append(["Month", "Bucket", "Documents", "Books Taxable", "Books Total",
                          "EWB Taxable", "EWB Total"])
            counts = summary or {b: len(rows[b]) for b in BUCKETS}
            for month in ["All months", "Apr 2024"]:
                for bucket in BUCKETS:
                    if bucket in counts and (month == "All months" or counts[bucket]):
                        sheet.append([month, bucket, counts[bucket], 1.0, 2.0, 3.0, 4.0])
            continue
        sheet.append(HEADER)
        for cells in rows[name]:
            sheet.append(cells)
            for cell in sheet[sheet.max_row]:
                if isinstance(cell.value, datetime.datetime):
                    cell.number_format = "dd/mm/yyyy"
    workbook.save(path)


def csv_text(value):
    if isinstance(value, datetime.datetime):
        return value.strftime("%d/%m/%Y")
    if isinstance(value, float):
        return f"{value:.2f}"
    return "" if value is None else str(value)


def write_csv(path, rows, header=None, drop=0):
    lines = [[bucket] + [csv_text(v) for v in cells]
             for bucket in BUCKETS for cells in rows[bucket]]
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        f.write("sep=,\n")
        writer = csv.writer(f, lineterminator="\r\n")
        writer.writerow(header or ["Bucket"] + HEADER)
        writer.writerows(lines[drop:])


def with_rows(change):
    rows = good_rows()
    change(rows)
    return rows


def moved(source, target, index=0):
    def change(rows):
        rows[target].append(rows[source].pop(index))
    return change


def copied(source, target):
    def change(rows):
        rows[target].append(copy.deepcopy(rows[source][0]))
    return change


def cells_set(sheet, index, values):
    def change(rows):
        for column, value in values.items():
            rows[sheet][index][HEADER.index(column)] = value
    return change


# What is planted, a phrase the report must hold, and the files: the rows, and optionally the
# sheet order, the Summary's counts, the CSV header, CSV rows dropped, and the plan.
FAULTS = [
    ("the sheets out of order", "the sheets are",
     dict(order=["Summary", "Value differs", "Matched"] + BUCKETS[2:] + ["By party"])),
    ("no By party sheet", "the sheets are", dict(order=["Summary"] + BUCKETS)),
    ("a party's total off", "By party: counts and totals",
     dict(parties=[[GSTIN, "Apr 2024", 5, 1.0, 1.0, 5, 1.0, 1.0, 0.0, 0.0]])),
    ("the smaller difference first", "By party: not the largest difference first",
     dict(parties=party_rows(good_rows()) + [["29X", "Apr 2024", 0, 0.0, 0.0, 0, 0.0, 0.0, 0.0,
                                             -5000.0]])),
    ("a planted document in Matched", 'INV/24-25/1003 is not in "In e-way bills only"',
     dict(rows=with_rows(moved("In e-way bills only", "Matched")))),
    ("a planted document in a second sheet", "BK/24-25/00077 is also in ['Date differs']",
     dict(rows=with_rows(copied("In books only", "Date differs")))),
    ("a planted document twice in its sheet", 'is in "In books only" more than once',
     dict(rows=with_rows(copied("In books only", "In books only")))),
    ("the books' total 499.00 above", "+ 500.00",
     dict(rows=with_rows(cells_set("Value differs", 0, {"Total Value": 559.0})))),
    ("the e-way bills' total not the planted one", "expected books 560.00, e-way bills 60.00",
     dict(rows=with_rows(cells_set("Value differs", 0,
                                   {"Total Value": 570.0, "EWB Total Value": 70.0})))),
    ("a matched document missing", 'INV/24-25/1001 is not in "Matched"',
     dict(rows=with_rows(lambda rows: rows["Matched"].pop(0)))),
    ("a Summary count off by one", '"All months" counts 3 in "Matched"',
     dict(summary={**{b: len(good_rows()[b]) for b in BUCKETS}, "Matched": 3})),
    ("a bucket missing from the Summary", 'no "All months" line for "Date differs"',
     dict(summary={b: len(good_rows()[b]) for b in BUCKETS if b != "Date differs"})),
    ("an amount stored as text", "Matched row 2: Taxable Value '100.00' is not a number",
     dict(rows=with_rows(cells_set("Matched", 0, {"Taxable Value": "100.00"})))),
    ("a date stored as text", "In books only row 2: Document Date '02/04/2024' is not a date",
     dict(rows=with_rows(cells_set("In books only", 0, {"Document Date": "02/04/2024"})))),
    ("a header cell renamed", "Date differs: the header is",
     dict(rows=with_rows(lambda rows: None), header_change=("Date differs", "Doc No."))),
    ("a matched row flagged beside its split", "4 documents need a look, expected 3",
     dict(rows=with_rows(cells_set("Matched", 1, {
         "Flags": "Split over 2 e-way bills; E-way bill dated before the invoice"})))),
    ("a CSV row missing", '0 rows in "In books only", the sheet has 1',
     dict(csv_drop=True)),
    ("a CSV file without its bucket column", "the header is",
     dict(csv_header=HEADER)),
]


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def write_case(work, name, rows=None, order=None, summary=None, header_change=None,
               csv_header=None, csv_drop=False, plan=None, parties=None):
    rows = rows or good_rows()
    xlsx = os.path.join(work, f"{name}.xlsx")
    write_workbook(xlsx, rows, order, summary, parties)
    if header_change:
        workbook = openpyxl.load_workbook(xlsx)
        workbook[header_change[0]]["A1"].value = header_change[1]
        workbook.save(xlsx)
    table = os.path.join(work, f"{name}.csv")
    if csv_drop:
        # The In books only row, the only one there, goes.
        kept = copy.deepcopy(rows)
        kept["In books only"] = []
        write_csv(table, kept)
    else:
        write_csv(table, rows, csv_header)
    plan_path = os.path.join(work, f"{name}.json")
    with open(plan_path, "w", encoding="utf-8") as f:
        json.dump(plan or GOOD_PLAN, f)
    return plan_path, xlsx, table


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    failures = []

    # The count: other buckets all, Matched only with a flag beyond the split, Cancelled never.
    counted = with_rows(cells_set("Matched", 0, {"Flags": "Document number on several e-way bills"}))
    for name, rows, plan, printed in [
            ("good", good_rows(), GOOD_PLAN, "3"),
            ("counted", counted, {**GOOD_PLAN, "needing_a_look": None}, "4")]:
        checked = run(CHECKER, *write_case(work, name, rows=rows, plan=plan))
        if checked.returncode != 0 or checked.stdout.strip() != printed:
            failures.append(f"{name}: exit {checked.returncode}, printed {checked.stdout!r}, "
                            f"expected 0 and {printed}: {checked.stderr}")

    for i, (what, named, files) in enumerate(FAULTS):
        checked = run(CHECKER, *write_case(work, f"fault{i}", **files))
        if checked.returncode != 1:
            failures.append(f"{what}: exit status {checked.returncode}, expected 1")
        elif named not in checked.stderr:
            failures.append(f"{what}: the report does not name {named!r}: {checked.stderr}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
