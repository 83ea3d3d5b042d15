#!/usr/bin/python3
"""make_books.py [--gstr1] EXPECTED_JSON OUT_BOOKS OUT_PLAN_JSON: writes a books register equal
to the e-way bills of the simulator's expected answer(s) (/__control/expected, one or several
answers one after the other), but for three planted differences, and the plan of where the
reconciliation must put its documents.

Planted: one document left out of the books ("In e-way bills only"), one whose total is
500.00 higher ("Value differs"), one not on any e-way bill ("In books only"). They are chosen
among the documents whose normalised number is on one e-way bill only, so no other bill can
take their place, and dated within the run's range. The register is written the way a ledger
export looks: title lines above the header, amounts in Indian grouping, dates DD/MM/YYYY and
DD-Mon-YYYY by turns, some numbers and GSTINs written differently but equal under the
matching rules, "URP" left empty, and a totals line at the end.

With --gstr1 the books are a GSTR-1 return in JSON instead, as the GST portal gives it: the
documents with a GSTIN in b2b by party, those without in b2cl, and one credit note in cdnr,
which the reconciliation lists apart.
"""

import csv
import datetime
import decimal
import json
import re
import sys

DIFFERENCE_PAISE = 50000
EXTRA_NUMBER = "BK/24-25/00077"
EXTRA_GSTIN = "27AAACB1234C1Z5"
NOTE_NUMBER = "CN/24-25/0001"
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def answers(path):
    """The JSON objects of the file, however many follow each other."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    decoder = json.JSONDecoder()
    found, at = [], 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return found
        answer, at = decoder.raw_decode(text, at)
        found.append(answer)


def normalise_number(number):
    """Leading zeros of each digit run dropped, case, blanks and / - _ . dropped; two digit
    runs that only those parted keep a "/" between them."""
    out = ""
    for token in re.findall(r"[0-9]+|.", number, re.S):
        if token.isdigit():
            if out[-1:].isdigit():
                out += "/"
            out += token.lstrip("0") or "0"
        elif token not in " \t/-_.":
            out += token.lower() if token.isascii() else token
    return out


def paise(text):
    cleaned = re.sub(r"[\u20b9,\s\u00a0]", "", text)
    return int(decimal.Decimal(cleaned) * 100)


def indian_rupees(amount):
    whole, fraction = divmod(amount, 100)
    digits = str(whole)
    head, tail = digits[:-3], digits[-3:]
    groups = []
    while len(head) > 2:
        groups.insert(0, head[-2:])
        head = head[:-2]
    if head:
        groups.insert(0, head)
    return ",".join(groups + [tail]) + f".{fraction:02d}"


def rupee_text(amount):
    return f"{amount // 100}.{amount % 100:02d}"


def parse_date(text):
    return datetime.datetime.strptime(text.strip(), "%d/%m/%Y").date()


def date_text(day, index):
    if index % 2:
        return f"{day.day:02d}-{MONTHS[day.month - 1]}-{day.year}"
    return day.strftime("%d/%m/%Y")


def number_as_booked(number, index):
    """Every third number as a ledger might write it: lower case, other separators, a zero."""
    if index % 3 != 2:
        return number
    parts = re.split(r"[/\-]", number.lower())
    if parts[-1].isdigit():
        parts[-1] = "0" + parts[-1]
    return "-".join(parts) if len(parts) > 2 else " ".join(parts)


def gstin_as_booked(gstin, index):
    if gstin.strip().upper() == "URP":
        return ""
    return gstin.lower() if index % 4 == 3 else gstin


def bills_of(answer):
    header = answer["header"]
    gstin_column = "Generator GSTIN" if "Generator GSTIN" in header else "Other Party GSTIN"
    columns = {key: header.index(name) for key, name in [
        ("ewb", "EWB No"), ("doc", "Doc No"), ("date", "Doc Date"), ("gstin", gstin_column),
        ("taxable", "Assessable Value"), ("total", "Total Invoice Value")]}
    status = header.index("Status") if "Status" in header else None
    for row in answer["rows"]:
        bill = {key: row[at] if at < len(row) else "" for key, at in columns.items()}
        bill["status"] = row[status] if status is not None and status < len(row) else ""
        yield bill


def is_set_apart(bill):
    status = bill["status"].lower()
    return "cancel" in status or "reject" in status


def write_register(path, lines, first_day, last_day, books_taxable, books_total):
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        writer = csv.writer(f, lineterminator="\r\n")
        writer.writerow(["Orvane Traders Pvt. Ltd."])
        writer.writerow([f"Sales Register {date_text(first_day, 1)} to {date_text(last_day, 1)}"])
        writer.writerow([])
        writer.writerow(["Voucher No.", "Date", "Party GSTIN", "Taxable Value", "Invoice Value"])
        writer.writerows(lines)
        writer.writerow(["", "", "Total", indian_rupees(books_taxable),
                         indian_rupees(books_total)])


def rupee_number(amount):
    return round(amount / 100, 2)


def write_gstr1(path, documents, first_day):
    """documents: (number, date, gstin, taxable, total), amounts in paise."""
    parties, unregistered = {}, []
    for number, day, gstin, taxable, total in documents:
        invoice = {"inum": number, "idt": day.strftime("%d-%m-%Y"), "val": rupee_number(total),
                   "pos": "27", "rchrg": "N", "inv_typ": "R",
                   "itms": [{"num": 1, "itm_det": {"txval": rupee_number(taxable), "rt": 18}}]}
        if gstin:
            parties.setdefault(gstin, []).append(invoice)
        else:
            unregistered.append(invoice)
    note = {"ntty": "C", "nt_num": NOTE_NUMBER, "nt_dt": first_day.strftime("%d-%m-%Y"),
            "val": 118.0, "itms": [{"num": 1, "itm_det": {"txval": 100.0, "rt": 18}}]}
    gstr1 = {"gstin": "27AAACO1234R1Z5", "fp": first_day.strftime("%m%Y"),
             "b2b": [{"ctin": ctin, "inv": invoices} for ctin, invoices in parties.items()],
             "b2cl": [{"pos": "29", "inv": unregistered}] if unregistered else [],
             "cdnr": [{"ctin": EXTRA_GSTIN, "nt": [note]}]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(gstr1, f, indent=1)


def main():
    args = sys.argv[1:]
    gstr1 = bool(args) and args[0] == "--gstr1"
    if gstr1:
        args = args[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    expected_path, register_path, plan_path = args
    found = answers(expected_path)
    if not found:
        sys.exit(f"{expected_path}: no answer of the simulator")
    bills = [bill for answer in found for bill in bills_of(answer)]
    first_day = min(parse_date(answer["from"]) for answer in found)
    last_day = max(parse_date(answer["to"]) for answer in found)

    # Cancelled bills count too: a number they share is not one to plant on.
    uses = {}
    for bill in bills:
        key = normalise_number(bill["doc"])
        uses[key] = uses.get(key, 0) + 1
    active = [bill for bill in bills if not is_set_apart(bill)]
    # Bills dated before the range that match nothing are left out, not reported.
    unique = [bill for bill in active if uses[normalise_number(bill["doc"])] == 1
              and first_day <= parse_date(bill["date"]) <= last_day]
    if len(unique) < 2:
        sys.exit(f"{expected_path}: {len(unique)} documents with a number of their own; "
                 "two at least are needed to plant on")
    left_out = unique[len(unique) // 3]
    value_differs = unique[(2 * len(unique)) // 3]
    if value_differs is left_out:
        value_differs = unique[-1]

    documents = []  # as booked: number, day, GSTIN, taxable and total in paise
    for bill in active:
        if bill is left_out:
            continue
        index = len(documents)
        taxable, total = paise(bill["taxable"]), paise(bill["total"])
        if bill is value_differs:
            total += DIFFERENCE_PAISE
        documents.append((number_as_booked(bill["doc"], index), parse_date(bill["date"]),
                          gstin_as_booked(bill["gstin"], index), taxable, total))
    documents.append((EXTRA_NUMBER, first_day, EXTRA_GSTIN, 1234500, 1456710))
    if gstr1:
        write_gstr1(register_path, documents, first_day)
    else:
        lines = [[number, date_text(day, index), gstin, indian_rupees(taxable),
                  indian_rupees(total)]
                 for index, (number, day, gstin, taxable, total) in enumerate(documents)]
        write_register(register_path, lines, first_day, last_day,
                       sum(d[3] for d in documents), sum(d[4] for d in documents))

    repeated = sorted({bill["doc"] for bill in active if uses[normalise_number(bill["doc"])] > 1})
    plan = {
        "planted": [
            {"sheet": "In e-way bills only", "doc": left_out["doc"]},
            {"sheet": "Value differs", "doc": value_differs["doc"],
             "bills_total": rupee_text(paise(value_differs["total"])),
             "books_total": rupee_text(paise(value_differs["total"]) + DIFFERENCE_PAISE)},
            {"sheet": "In books only", "doc": EXTRA_NUMBER},
        ] + ([{"sheet": "Credit and debit notes", "doc": NOTE_NUMBER}] if gstr1 else []),
        "matched": [bill["doc"] for bill in unique if bill is not left_out
                    and bill is not value_differs],
        # A number on several bills flags its rows, and how they pair is the matcher's to say:
        # then the count is the workbook's own.
        "needing_a_look": None if repeated else 3,
        "repeated": repeated,
    }
    with open(plan_path, "w", encoding="utf-8") as f:
        json.dump(plan, f, indent=1, ensure_ascii=False)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
