// GST returns downloaded from the portal as JSON, read as the books' side: GSTR-1 for the
// taxpayer's sales, GSTR-2B for its purchases, each found from the file's content.
#include "books_register_fixture.h"

namespace books {
namespace {

using namespace std::chrono;
using namespace books::test;

// The two counterparties in both returns. They are spliced into the JSON below and used again in
// the expected documents, so the two cannot drift apart.
constexpr const char* kBuyer = "29AABCD5678E1Z2";
constexpr const char* kOther = "27AAACH7409R1ZZ";

// The party's GSTIN after its invoices, amounts as numbers and as text, every section.
const std::string kGstr1 = std::string(R"({"gstin":"27AAACB1234C1Z5","fp":"042024",
 "b2b":[
  {"inv":[{"inum":"INV/1","idt":"01-04-2024","val":1180.5,"pos":"29",
           "itms":[{"num":1,"itm_det":{"txval":600,"rt":18}},{"num":2,"itm_det":{"txval":400.25}}]}],
   "ctin":")") + kBuyer + R"("},
  {"ctin":")" + kOther + R"(","inv":[{"inum":"INV/2","idt":"02-04-2024","val":"2,360.00",
                                     "itms":[{"itm_det":{"txval":2000}}]}]}],
 "b2cl":[{"pos":"29","inv":[{"inum":"INV/3","idt":"03-04-2024","val":300000,
                            "itms":[{"itm_det":{"txval":254237.29}}]}]}],
 "b2cs":[{"pos":"27","txval":999}],
 "exp":[{"exp_typ":"WPAY","inv":[{"inum":"EXP/1","idt":"04-04-2024","val":5000,
                                  "itms":[{"txval":5000,"rt":0}]}]}],
 "cdnr":[{"ctin":")" + kBuyer +
                           R"(","nt":[{"ntty":"C","nt_num":"CN/1","nt_dt":"05-04-2024",
                                           "val":118,"itms":[{"itm_det":{"txval":100}}]}]}],
 "hsn":{"data":[{"num":1,"hsn_sc":"7208","txval":1}]}})";

// Differs from the GSTR-1 in shape: the sections sit under data.docdata, and a document carries
// its own "txval" instead of leaving it to be summed from items. "items" is empty in S-1 and
// absent in S-2, so it must not be needed. In a note, "typ" tells debit from credit.
const std::string kGstr2b = std::string(R"({"chksum":"x","data":{"gstin":"27AAACB1234C1Z5",
 "rtnprd":"042024","docdata":{
  "b2b":[{"ctin":")") + kBuyer +
                            R"(","trdnm":"Asha","inv":[
    {"inum":"S-1","dt":"01-04-2024","val":1180,"txval":1000,"typ":"R","items":[]},
    {"inum":"S-2","dt":"02-04-2024","val":590.1,"txval":500.05}]}],
  "cdnr":[{"ctin":")" + kOther +
                            R"(","nt":[{"ntnum":"DN-1","dt":"06-04-2024","val":59,
                                             "txval":50,"typ":"D"}]}]}}})";

// Adds the side to the fixture's file helpers, because a return is accepted for one side only. The
// name return.json appears in the expected messages.
class Returns : public BooksRegister {
  protected:
    std::vector<Document> read(const std::string& json, Side side) {
        RegisterOptions options;
        options.side = side;
        return read_register(text_file("return.json", json), options);
    }
    // Gives the error message, or "" if the return was read, which then fails the search in the
    // test.
    std::string refused(const std::string& json, Side side) {
        RegisterOptions options;
        options.side = side;
        return failure(text_file("return.json", json), options);
    }
};

TEST_F(Returns, ReadsAGstr1ForTheSalesSide) {
    // A byte order mark and white space before the JSON must not hide what the file is. The items
    // of INV/1 are summed: 600 + 400.25 gives 100025. Rows number the documents through the
    // sections, 1 to 5. Sections without a "ctin" give an empty GSTIN, and "b2cs" and "hsn" give
    // no documents. The credit note's amounts stay positive, with the type alone marking it.
    EXPECT_EQ(
        read("\xEF\xBB\xBF \n" + kGstr1, Side::sales),
        (std::vector<Document>{
            doc("INV/1", 2024y / April / 1, kBuyer, 100025, 118050, 1),
            doc("INV/2", 2024y / April / 2, kOther, 200000, 236000, 2),
            doc("INV/3", 2024y / April / 3, "", 25423729, 30000000, 3),
            doc("EXP/1", 2024y / April / 4, "", 500000, 500000, 4),
            doc("CN/1", 2024y / April / 5, kBuyer, 10000, 11800, 5, 0, DocumentType::credit_note),
        }));
}

TEST_F(Returns, ReadsAGstr2bForThePurchaseSide) {
    // Both invoices take the GSTIN of the party that holds them. The numbering runs on from the
    // invoices into the notes, so DN-1 is row 3, and 500.05 must come out as exactly 50005.
    EXPECT_EQ(
        read(kGstr2b, Side::purchase),
        (std::vector<Document>{
            doc("S-1", 2024y / April / 1, kBuyer, 100000, 118000, 1),
            doc("S-2", 2024y / April / 2, kBuyer, 50005, 59010, 2),
            doc("DN-1", 2024y / April / 6, kOther, 5000, 5900, 3, 0, DocumentType::debit_note),
        }));
}

TEST_F(Returns, SaysWhatIsWrongAndWhere) {
    // A valid invoice even with an empty list of items. Put before a broken one, it shows that the
    // message points at the right element: positions count from 0, so the second is inv[1].
    const std::string invoice = R"({"inum":"A","idt":"01-04-2024","val":1,"itms":[]})";
    // Wraps invoices in the smallest GSTR-1 that is recognised, a "b2b" section with one party.
    const auto b2b = [](const std::string& invoices) {
        return R"({"b2b":[{"ctin":"X","inv":[)" + invoices + "]}]}";
    };
    // The first two cases are sound returns given for the wrong side. The text cut short is 27
    // bytes long, so the error at byte 28 is just past its end. The later cases each spoil one
    // field of a document, and the message gives its path in the JSON, the key, and the value
    // where there is one.
    const struct {
        const char* name;
        std::string json;
        Side side;
        std::string message;
    } cases[] = {
        {"a GSTR-1 for purchases", kGstr1, Side::purchase,
         "return.json: a GSTR-1 return, the taxpayer's own sales: it serves the outward bills"},
        {"a GSTR-2B for sales", kGstr2b, Side::sales,
         "return.json: a GSTR-2B return, the suppliers' sales to the taxpayer"},
        {"neither return", R"({"gstin":"x","fp":"042024"})", Side::sales,
         "return.json: JSON that is neither a GSTR-1 return (b2b, b2cl, exp or cdnr) nor a "
         "GSTR-2B return (data.docdata)"},
        {"cut short", R"({"b2b":[{"ctin":"X","inv":[)", Side::sales,
         "return.json, byte 28: not well-formed JSON"},
        {"no number", b2b(invoice + R"(,{"idt":"01-04-2024","val":1,"itms":[]})"), Side::sales,
         "return.json, b2b[0].inv[1]: no \"inum\""},
        {"a value that is no amount",
         b2b(R"({"inum":"A","idt":"01-04-2024","val":"abc","itms":[]})"), Side::sales,
         "return.json, b2b[0].inv[0]: \"val\" is \"abc\", not an amount in rupees"},
        {"a date in another form", b2b(R"({"inum":"A","idt":"2024/04/01","val":1,"itms":[]})"),
         Side::sales, "b2b[0].inv[0]: \"idt\" is \"2024/04/01\", not a date such as 05-04-2024"},
        {"an item without its taxable value",
         b2b(R"({"inum":"A","idt":"01-04-2024","val":1,"itms":[{"itm_det":{"rt":5}}]})"),
         Side::sales, "b2b[0].inv[0]: no \"txval\""},
        {"a note of no known type",
         R"({"cdnr":[{"ctin":"X","nt":[{"ntty":"Z","nt_num":"N","nt_dt":"01-04-2024","val":1,"itms":[]}]}]})",
         Side::sales, "cdnr[0].nt[0]: \"ntty\" is \"Z\"; expected C (credit note) or D"},
        {"an invoice that is no object", b2b(invoice + ",7"), Side::sales,
         "b2b[0].inv[1]: not an object; expected a document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refused(c.json, c.side);
        // Some cases leave out the file name and start at the JSON path, so the expected text is
        // searched for, not compared whole.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace books
