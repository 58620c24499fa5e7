/* The dirtool command, run as a person runs it: CSV export and import round trips every byte of
 * every record, UTF-8 CSV turned into each code page's bytes and back, a bad record (a character
 * the code page lacks among them) stops an import with its line named and nothing stored,
 * delete, and generation that gives the same directory for the same seed. */
#include <regex>

#include "platform/codepage/codepage.h"

#include "dirtool_fixture.h"

namespace store_test {
namespace {

using namespace std::string_literals;

// An empty subclass gives the tests below a second suite name, so that the instantiations at the
// end can run Dirtool on both backends and this one on SQLite alone. It is for tests that look at
// what only a SQLite store has, such as its file on disk, its log files, its journal mode and its
// sqlite_master. A test that should hold for PostgreSQL too belongs to Dirtool.
class DirtoolOnSqlite : public Dirtool {};

// Records of the three kinds go into one store and a copy of them is kept in memory. Each kind is
// then exported and imported into a store of another name, once through a file and once through a
// pipe, and the copies are compared with what was kept. The four copies (copy-raw, piped-raw,
// copy-utf-8, piped-utf-8) are separate stores, so no import meets a code that an earlier one has
// stored.
TEST_P(Dirtool, ExportImportRoundTripsEveryByte)
{
    open("source");
    /* doctors whose fields hold what CSV must quote, a NUL and line ends (in an address: no
     * lookup shows it), high bytes, and raw bytes 322-331 */
    Bytes d1 = doctor("D,1", "O'Brien, \"Pat\"", "Ann");
    // The length 10 is needed: built from the literal alone, the string would end at the NUL and
    // hold just its first three characters.
    put(d1, DOCTOR_DETAIL_7, 60, std::string("NUL\0inside", 10));
    put(d1, DOCTOR_DETAIL_8, 60, "line\r\nbreak");
    // The values are 1, 30, 59, 88, 117, 146, 175, 204, 233 and, as 262 does not fit a byte, 6:
    // control bytes, printable characters and bytes above 0x7F side by side.
    for (size_t i = 0; i < 10; ++i)
        d1[DOCTOR_RESERVED + i] = static_cast<unsigned char>(i * 29 + 1);
    // The two flag bytes differ, so a round trip that swapped them would show; read low byte first
    // they are 0x1234.
    d1[DOCTOR_FLAGS] = 0x34;
    d1[DOCTOR_FLAGS + 1] = 0x12;
    d1[DOCTOR_MARKER] = 0xFE;
    // The blank in front has to come back, so an import may not trim the start of a field. Blanks
    // at the end are another matter: they cannot be told from the field's padding.
    put(d1, DOCTOR_DETAIL_12, 20, " leading blank");
    Bytes d2 = doctor("D2", "M\xFCller", "");
    put(d2, DOCTOR_DETAIL_11, 10, "ABC123");
    put(d2, DOCTOR_BLANK_20, 20, "");
    Bytes d3 = doctor("D3", std::string(30, 'W'), std::string(30, 'x')); /* full width */
    for (const Bytes &d : {d1, d2, d3})
        add(STORE_DOCTORS, d);
    add(STORE_LOCATIONS, location("L1", "Clinic, \"North\""));
    // An empty name, and flags of 48879: above 32767, so a number handled as a signed 16-bit value
    // on the way out or in would not come back the same.
    add(STORE_LOCATIONS, location("L2", "", 0xBEEF));
    Bytes a1 = area("North Riverton", 0xDEADBEEF);
    // The line end goes into the bytes after the name, since an import refuses a name that holds
    // one. The record then takes two lines of the CSV and needs quotes.
    a1[30] = '\n';
    add(STORE_AREAS, a1);
    // These four bytes are all 0x20, the blank, so they would be lost if the number were taken for
    // padded text.
    add(STORE_AREAS, area("South", 0x20202020));
    // The places in this array, like those in kinds below, follow the values of StoreKind, because
    // the loops cast k to it. records() gives a map by key, so the comparison does not depend on
    // the order in which records were added.
    std::map<std::string, Bytes> before[3] = {records(STORE_AREAS), records(STORE_DOCTORS),
                                              records(STORE_LOCATIONS)};

    /* Raw CSV holds the bytes; UTF-8 CSV under 850 too, since 850 gives every byte a character. */
    const char *kinds[] = {"areas", "doctors", "locations"};
    for (const std::string encoding : {"raw", "utf-8"}) {
        SCOPED_TRACE(encoding);
        // Export takes its option as two arguments and the first import as one with '=', so both
        // spellings are exercised for both encodings.
        for (int k = 0; k < 3; ++k) {
            std::string csv = dir_.file(std::string(kinds[k]) + ".csv");
            ToolRun exported =
                dirtool({db("source"), "export", kinds[k], "--encoding", encoding, csv});
            ASSERT_EQ(exported.status, 0) << exported.err;
            ToolRun imported = dirtool(
                {db("copy-" + encoding), "import", kinds[k], "--encoding=" + encoding, csv});
            ASSERT_EQ(imported.status, 0) << imported.err;
            /* and once more through standard output and input */
            ToolRun piped = dirtool({db("source"), "export", kinds[k], "--encoding", encoding});
            ASSERT_EQ(piped.status, 0) << piped.err;
            // Without a FILE the export goes to standard output and has to be the same bytes as
            // the file, with no message mixed in.
            EXPECT_EQ(piped.out, read_all(csv));
            // Without a FILE the import reads standard input, here the text that the piped export
            // gave.
            ToolRun again = dirtool(
                {db("piped-" + encoding), "import", kinds[k], "--encoding", encoding}, piped.out);
            ASSERT_EQ(again.status, 0) << again.err;
        }
        for (const std::string copy : {"copy-", "piped-"}) {
            open(copy + encoding);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(records(static_cast<StoreKind>(k)), before[k]) << copy << " " << kinds[k];
            store_close();
        }
    }
    // No option is given here, so this pins the defaults. The stored byte 0xFC comes out as
    // U+00B3, in UTF-8 the bytes C2 B3; under code page 1252 the same byte would be an u with two
    // dots, C3 BC.
    ToolRun text = dirtool({db("source"), "export", "doctors"});
    EXPECT_NE(text.out.find("D2,1,detail of D2,M\xC2\xB3ller,"), std::string::npos)
        << "the default is UTF-8 from 850, where 0xFC is '\u00B3': " << text.out;
}

/* The CSV of every printable character from 0x80 up of each code page, as UTF-8: imported, the
 * store holds each character's byte in that code page; exported, the same CSV comes back to the
 * byte; and a store filled from the raw export holds the same bytes. */
TEST_P(Dirtool, UnicodeCsvRoundTripsEveryCharacterOfEachCodePage)
{
    // Each code page gets two stores of its own, one filled from UTF-8 CSV and one from the raw
    // export of the first, so codes C1, C2 and so on can be used again for the next page.
    for (int32_t number : {437, 850, 858, 1252}) {
        SCOPED_TRACE(number);
        CodePage page;
        std::string why;
        ASSERT_TRUE(codepage_load(number, &page, &why)) << why;
        /* Names of an 'x' and 29 characters, so that none starts or ends with a blank. */
        std::string csv = "code,flags,name\r\n", raw = csv;
        // Both forms of a name grow together, one character at a time: the first is what the UTF-8
        // CSV holds, the second what the store must hold.
        std::vector<std::pair<std::string, std::string>> names; /* UTF-8, bytes */
        size_t characters = 0;
        // The counter is an int because an unsigned char is below 0x100 whatever it holds, and the
        // loop would not end.
        for (int byte = 0x80; byte < 0x100; ++byte) {
            if (!codepage_printable(page, static_cast<unsigned char>(byte)))
                continue;
            // A new name starts when the last one is full, measured on its code page bytes and not
            // on its UTF-8, since a column's width counts characters. With 29 characters a name,
            // 128 characters make four full names and one of 12; the 123 of code page 1252 make
            // four and one of 7.
            if (names.empty() || names.back().second.size() == LOCATION_NAME_WIDTH)
                names.push_back({"x", "x"});
            codepage_append_utf8(&names.back().first,
                                 codepage_char(page, static_cast<unsigned char>(byte)));
            names.back().second += static_cast<char>(byte);
            ++characters;
        }
        // Without this count a codepage_printable() that refused too much would shorten the test
        // unnoticed, as the loop simply skips such bytes.
        EXPECT_EQ(characters, number == 1252 ? 123u : 128u)
            << "every byte from 0x80 up but CP1252's five";
        // Five names give the codes C1 to C5, whose alphabetical order is the order they are
        // written in. The exact comparison of the exports needs that; a tenth name would break it,
        // because C10 sorts before C2.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string key = "C" + std::to_string(i + 1);
            csv += key + ",1," + names[i].first + "\r\n";
            raw += key + ",1," + names[i].second + "\r\n";
        }
        const std::string name = "cp" + std::to_string(number), codepage = std::to_string(number);
        spit(dir_.file(name + ".csv"), csv);
        ToolRun imported = dirtool(
            {db(name), "import", "locations", "--codepage", codepage, dir_.file(name + ".csv")});
        ASSERT_EQ(imported.status, 0) << imported.err;
        // The exports run without a FILE, so their text can be compared directly. This one reads
        // the bytes back through the code page they were imported with; the raw one below needs no
        // code page.
        ToolRun text = dirtool({db(name), "export", "locations", "--codepage=" + codepage});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, csv) << "text-exact";
        ToolRun bytes = dirtool({db(name), "export", "locations", "--encoding", "raw"});
        ASSERT_EQ(bytes.status, 0) << bytes.err;
        EXPECT_EQ(bytes.out, raw) << "byte-exact";
        ASSERT_EQ(
            dirtool({db(name + "-raw"), "import", "locations", "--encoding", "raw"}, bytes.out)
                .status,
            0);
        // records() reads the store that is open, so one store is read and closed before the other
        // is opened.
        open(name + "-raw");
        std::map<std::string, Bytes> stored = records(STORE_LOCATIONS);
        store_close();
        open(name);
        EXPECT_EQ(records(STORE_LOCATIONS), stored);
        // The expected records are built from the code page bytes without dirtool, so two stores
        // that agree on a wrong conversion still fail. The map's keys are codes padded to their
        // width of 8, and the flags of 1 in the CSV are what location() gives when none are named.
        std::map<std::string, Bytes> wanted;
        for (size_t i = 0; i < names.size(); ++i)
            wanted[fixed("C" + std::to_string(i + 1), 8)] =
                location("C" + std::to_string(i + 1), names[i].second);
        EXPECT_EQ(stored, wanted) << "each character's byte in the code page";
        store_close();
    }
}

/* Where a character cannot be written in the encoding: a stored byte that the code page has no
 * character for stops the export, naming the record, the column and the byte; a file export
 * leaves nothing behind. */
TEST_P(Dirtool, ExportRefusesAByteWithoutACharacter)
{
    // The byte 0x81 is an u with two dots in code page 850 and has no character in 1252, so the
    // same record can be exported with the default and not with --codepage 1252.
    open("refuse");
    add(STORE_LOCATIONS, location("L1", "M\x81ller"));
    ToolRun r =
        dirtool({db("refuse"), "export", "locations", "--codepage", "1252", dir_.file("out.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "the record with code \"L1\": column name: byte 0x81 has no character in code page "
            "1252 (--encoding raw writes the bytes as they are); nothing exported"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(files_named("out.csv").empty()) << "no file, and no temporary one";
    // The refusal depends on the code page and not on the record: with the default the same byte
    // comes out as C3 BC. The refused export has not changed the store either.
    ToolRun shown = dirtool({db("refuse"), "export", "locations"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "code,flags,name\r\nL1,1,M\xC3\xBCller\r\n");
}

// The stored fields are padded to their widths, 8 for the code and 30 for the name, and the CSV
// shows them without the padding. Quotes appear just where a field needs them, here for the comma,
// and lines end with CR LF.
TEST_P(Dirtool, ExportedCsvIsReadable)
{
    open("plain");
    add(STORE_LOCATIONS, location("L1", "Riverton Clinic"));
    add(STORE_LOCATIONS, location("L2", "Kelso, West"));
    ToolRun r = dirtool({db("plain"), "export", "locations"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "code,flags,name\r\nL1,1,Riverton Clinic\r\nL2,1,\"Kelso, West\"\r\n");
}

// Beyond what the input's own note lists, the file has an empty line between its records, which
// counts as no record, and no flags column, for which the record gets the flags that location()
// gives by default.
TEST_P(Dirtool, ImportTakesASpreadsheetsCsv)
{
    /* a byte-order mark, LF line ends, columns in another order, short fields padded */
    spit(dir_.file("sheet.csv"),
         "\xEF\xBB\xBFname,code\nRiverton Clinic,L7\n\n\"Kelso, West\",L8\n");
    ToolRun r = dirtool({db("sheet"), "import", "locations", dir_.file("sheet.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The closing message is on standard error after a success too, so a test that wants an empty
    // standard error cannot use an import.
    EXPECT_NE(r.err.find("2 locations imported"), std::string::npos) << r.err;
    open("sheet");
    Bytes out(LOCATION_SIZE);
    // The store's read functions want the key at its full width, so the code is padded with blanks
    // to 8 by hand; on the command line and in CSV it is written without them.
    ASSERT_EQ(location_read("L7      ", out.data()), 0);
    EXPECT_EQ(out, location("L7", "Riverton Clinic"));
    ASSERT_EQ(location_read("L8      ", out.data()), 0);
    EXPECT_EQ(out, location("L8", "Kelso, West"));
}

// The mark has to be taken off before the line is split into fields. Otherwise the first field
// would begin with the mark and not with its quote, and the header would fail as badly quoted or
// as an unknown column.
TEST_P(Dirtool, ImportTakesAByteOrderMarkBeforeAQuotedHeader)
{
    spit(dir_.file("quoted.csv"),
         "\xEF\xBB\xBF\"code\",\"name\"\r\n\"L7\",\"Riverton Clinic\"\r\n");
    ToolRun r = dirtool({db("quoted"), "import", "locations", dir_.file("quoted.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    open("quoted");
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read("L7      ", out.data()), 0);
    EXPECT_EQ(out, location("L7", "Riverton Clinic"));
}

// Two rows are put into a store of the earlier form, one whole and one too short to be a record.
// The export opens the store, which upgrades it; the short row ends up in location_set_aside, and
// the export still succeeds with what was kept and says on standard error what it left out.
TEST_P(DirtoolOnSqlite, ExportSaysWhatTheUpgradeSetAside)
{
    make_earlier_store(db("earlier"));
    // The rows are written through SQLite itself, as a record cut short is not something to pass
    // to the store's own functions, which take a pointer to a whole record.
    sqlite3 *raw = open_directly(db("earlier"));
    Bytes whole = location("L1", "Kept"), cut = location("L2", "Cut short");
    // A location needs 38 bytes for its code and name alone, so 20 bytes cannot be a whole record.
    cut.resize(20);
    // The value beside the code is X for both rows while the first record's name is Kept. The
    // export has to show Kept, so it is the record that counts.
    for (const Bytes &r : {whole, cut})
        ASSERT_EQ(insert_row(raw, "location",
                             {blob_value(field(r.data(), 0, 8)), blob_value(fixed("X", 30)),
                              record_value(r)}),
                  SQLITE_OK);
    // The connection is closed before dirtool runs, so that it holds nothing on the database while
    // another process upgrades it.
    sqlite3_close(raw);
    ToolRun r = dirtool({db("earlier"), "export", "locations"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "code,flags,name\r\nL1,1,Kept\r\n");
    EXPECT_NE(
        r.err.find("1 row of locations that the store's upgrade could not keep is not exported; "
                   "it is in the table location_set_aside"),
        std::string::npos)
        << r.err;
    // The note belongs to the kind exported: the set-aside location is still there, but an export
    // of doctors says nothing of it.
    EXPECT_EQ(dirtool({db("earlier"), "export", "doctors"}).err, "") << "nothing set aside";
}

// One import that has to fail, used against a store that exists and against one that does not. The
// CSV is a std::string because some cases hold NUL bytes, which the s suffix on their literals
// keeps. The message is searched for as a part of standard error, so a case can leave out the rest
// of a long one.
struct BadImport {
    const char *what;
    const char *kind;
    std::string csv;
    const char *message;                   /* part of standard error */
    // The default lets a case leave its options out; most need none.
    std::vector<std::string> options = {}; /* after KIND */
};

const BadImport BAD_IMPORTS[] = {
    {"field longer than its width", "doctors",
     "code,name_part_1\r\nD1,Smith\r\nD2,Jones\r\nD3,A surname of thirty-one letters\r\n",
     "line 4: column name_part_1 holds 31 characters, more than its width of 30"},
    {"width error after a multi-line record", "doctors",
     "code,detail_7\nD1,\"two\nlines\"\nL123456789,x\n", "line 4: column code holds 10 characters"},
    {"duplicate key in the file", "locations", "code,name\nL1,a\nL2,b\nL1,c\n",
     "line 4: the code exists already, on line 2 of this file: a file may hold each code once"},
    {"duplicate key in the file, replacing",
     "locations",
     "code,name\nL1,a\nL2,b\n\"L1\",c\n",
     "line 4: the code exists already, on line 2 of this file",
     {"--replace"}},
    {"duplicate area name, replacing",
     "areas",
     "name,bytes_24_83\nNorth,\nSouth,\r\nEast,\"two\nlines\"\nNorth,\n",
     "line 6: the name exists already, on line 2 of this file",
     {"--replace"}},
    {"blank key", "doctors", "code,name_part_1\nD1,Smith\n  ,Jones\n", "line 3: the code is blank"},
    {"unknown column", "areas", "name,colour\nNorth,red\n", "line 1: unknown column \"colour\""},
    {"bad quoting", "areas", "name\nNorth\n\"South\"x\n", "line 3: only a comma or a line end"},
    {"no header", "areas", "", "a header line is needed"},
    {"code with a leading blank", "locations", "code,name\nL1,a\n L2,b\n",
     "line 3: the code \" L2\" starts with a blank, so no form can type or find it"},
    {"code with a NUL", "doctors",
     "code,name_part_1\nD1,Smith\n\"D\0"
     "2\",Jones\n"s,
     "line 3: the code holds a NUL byte, so no form can type or find it"},
    {"code ending in NUL bytes", "locations", "name,code\nx,L1\ny,L2\0\0\n"s,
     "line 3: the code holds a NUL byte"},
    {"code with an escape sequence", "locations", "code,name\nL1,a\nL\x1B[2J,b\n",
     "line 3: the code \"L\\x1B[2J\" holds the control byte 0x1B, so no form can type it and a "
     "list would "
     "send it to the terminal"},
    {"code with a bell", "doctors", "code,name_part_1\nD\a1,Smith\n",
     "line 2: the code \"D\\x071\" holds the control byte 0x07"},
    {"code with a tab", "locations", "code,name\nL\t1,x\n",
     "line 2: the code \"L\\x091\" holds the control byte 0x09"},
    {"code with a CR, quoted", "locations", "code,name\n\"L\r1\",x\n",
     "holds the control byte 0x0D"},
    {"code with 0x1F", "doctors", "code\nD\x1F\n",
     "line 2: the code \"D\\x1F\" holds the control byte 0x1F"},
    {"code with DEL", "locations", "code,name\n\"L\x7F\",x\n",
     "line 2: the code \"L\\x7F\" holds the control byte 0x7F"},
    {"raw code with a control byte",
     "locations",
     "code,name\nL\x1B,x\n",
     "holds the control byte 0x1B",
     {"--encoding", "raw"}},
    {"a header with an escape sequence", "locations", "code,\x1B]0;title\a\nL1,x\n",
     "line 1: unknown column \"\\x1B]0;title\\x07\" for locations"},
    {"a semicolon-separated file", "locations", "code;flags;name\nL1;1;x\n",
     "line 1: this looks like a semicolon-separated file: use --separator ';' (unknown column "
     "\"code;flags;name\""},
    {"a tab-separated file", "doctors", "code\tname_part_1\nD1\tSmith\n",
     "line 1: this looks like a tab-separated file: use --separator tab"},
    {"a comma-separated file read with ';'",
     "locations",
     "code,name\nL1,x\n",
     "line 1: this looks like a comma-separated file: leave out --separator",
     {"--separator", ";"}},
    {"more fields than the header", "locations", "code,name\nL1,a\nL2,b,c\n",
     "line 3: has more fields than the header's 2"},
    {"a header of very many fields", "locations", "code,name" + std::string(40, ',') + "\nL1,x\n",
     "line 1: the header has more than 19 fields; locations have the columns code, flags, name"},
    {"a header with a very long name", "locations", "code," + std::string(600, 'n') + "\nL1,x\n",
     "line 1: a column's name is longer than 512 bytes; locations have the columns code, flags, "
     "name"},
    {"a text field longer than its column can be", "locations",
     "code,name\nL1," + std::string(121, 'x') + "\n",
     "line 2: column name holds more characters than its width of 30"},
    {"a quoted field longer than its column can be, over lines", "locations",
     "code,name\nL1,\"" + std::string(100, 'x') + "\n" + std::string(100, 'x') + "\"\n",
     "line 2: column name holds more characters than its width of 30"},
    {"a hex field longer than its column can be", "doctors",
     "code,bytes_322_331\nD1," + std::string(21, 'A') + "\n",
     "line 2: column bytes_322_331 must hold 20 hex digits"},
    {"a number field longer than its column can be", "locations",
     "code,flags\nL1," + std::string(65, '0') + "\n",
     "line 2: column flags must be a number from 0 to 65535"},
    {"a character that code page 850 lacks", "locations",
     "code,name\nL1,M\xC3\xBCller\nL2,5 \xE2\x82\xAC\n",
     "line 3: column name: '\xE2\x82\xAC' (U+20AC) is not in code page 850"},
    {"a code that code page 850 lacks", "doctors", "name_part_1,code\nSmith,D\xE2\x82\xAC\n",
     "line 2: column code: '\xE2\x82\xAC' (U+20AC) is not in code page 850"},
    {"bytes that are not UTF-8", "locations", "code,name\nL1,M\xFCller\n",
     "line 2: column name: byte 0xFC is not UTF-8 (--encoding raw reads the bytes as they are)"},
    {"a name with a line end", "locations", "code,name\nL1,\"Harbour\nClinic\"\n",
     "line 2: column name: the name \"Harbour\\x0AClinic\" holds the byte 0x0A (LF): a lookup "
     "shows a name on one row, so a name may hold no NUL, CR or LF"},
    {"a first name with a CR", "doctors", "code,name_part_2\nD1,\"Ann\rMarie\"\n",
     "line 2: column name_part_2: the name \"Ann\\x0DMarie\" holds the byte 0x0D (CR)"},
    {"a middle name with CR LF", "doctors", "code,name_part_3\nD1,x\nD2,\"Jo\r\n\"\n",
     "line 3: column name_part_3: the name \"Jo\\x0D\\x0A\" holds the byte 0x0D (CR)"},
    {"a title with a NUL", "doctors", "name_part_4,code\nD\0r,D1\n"s,
     "line 2: column name_part_4: the name \"D\\x00r\" holds the byte 0x00 (NUL)"},
    {"a suffix with a LF, raw",
     "doctors",
     "code,name_part_5\nD1,\"MB\nChB\"\n",
     "line 2: column name_part_5: the name \"MB\\x0AChB\" holds the byte 0x0A (LF)",
     {"--encoding", "raw"}},
    {"a surname with a NUL", "doctors", "code,name_part_1\nD1,\"Smith\0\"\n"s,
     "line 2: column name_part_1: the name \"Smith\\x00\" holds the byte 0x00 (NUL)"},
    {"an area's name with a NUL", "areas", "name\nNorth\nSouth\0\n"s,
     "line 3: column name: the name \"South\\x00\" holds the byte 0x00 (NUL)"},
    {"a width counts characters of the code page", "locations",
     "code,name\nL1," + std::string(15, 'x') + "\xC3\xBC\xC3\x9F" + std::string(14, 'y') + "\n",
     "line 2: column name holds 31 characters, more than its width of 30"},
};

/* A name of umlauts fills its width in characters, however many bytes of UTF-8 it takes. */
TEST_P(Dirtool, AWidthCountsCharactersNotBytesOfUtf8)
{
    std::string umlauts;
    for (int i = 0; i < 10; ++i)
        umlauts += "\xC3\xA4\xC3\xB6\xC3\xBC"; /* äöü: 30 characters, 60 bytes */
    spit(dir_.file("wide.csv"), "code,name\nL1," + umlauts + "\n");
    ToolRun r = dirtool({db("wide"), "import", "locations", dir_.file("wide.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    open("wide");
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read("L1      ", out.data()), 0);
    // In code page 850 the three letters are the single bytes 0x84, 0x94 and 0x81, so the 60 bytes
    // of UTF-8 become exactly the 30 that the name holds. A width checked on the UTF-8 would have
    // refused the file.
    std::string bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "\x84\x94\x81";
    EXPECT_EQ(out, location("L1", bytes));
}

// The cases share one store, which the check after each case opens. From the second case on, the
// import therefore fails against a store that exists and is empty; AFailedImportLeavesNoNewStore
// runs the same table where there is none.
TEST_P(Dirtool, BadImportNamesTheLineAndStoresNothing)
{
    for (const BadImport &bad : BAD_IMPORTS) {
        SCOPED_TRACE(bad.what);
        spit(dir_.file("bad.csv"), bad.csv);
        std::vector<std::string> args = {db("bad"), "import", bad.kind, dir_.file("bad.csv")};
        // The options go after FILE, so this also shows that dirtool takes them behind its other
        // arguments.
        args.insert(args.end(), bad.options.begin(), bad.options.end());
        ToolRun r = dirtool(args);
        // Status 1 is for a command that was understood and failed; a command line that cannot be
        // used gives 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
        open("bad");
        // The three kinds are looked at, not just the one imported, so a record stored under
        // another kind would be found. One left behind would also fail the cases that follow.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(records(static_cast<StoreKind>(k)).empty());
        store_close();
    }
}

/* An import that fails before it writes makes no store where there was none: neither the file
 * nor the log files beside it. */
TEST_P(DirtoolOnSqlite, AFailedImportLeavesNoNewStore)
{
    const std::string missing = dir_.file("missing.csv");
    const struct {
        const char *what;
        std::string file;
        std::string message;
    } unreadable[] = {
        {"a FILE that is not there", missing,
         "dirtool: cannot read " + missing + ": No such file or directory\n"},
        {"a folder as FILE", dir_.path(),
         "line 1: cannot read the input: Is a directory; nothing imported"},
    };
    // The cases here and below use the same name, "new". That works because none of them may
    // create the store; a case that did would fail its own check and also those after it.
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.what);
        ToolRun r = dirtool({db("new"), "import", "locations", c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(files_named("new"), std::vector<std::string>{});
    }
    for (const BadImport &bad : BAD_IMPORTS) {
        SCOPED_TRACE(bad.what);
        spit(dir_.file("bad.csv"), bad.csv);
        std::vector<std::string> args = {db("new"), "import", bad.kind, dir_.file("bad.csv")};
        args.insert(args.end(), bad.options.begin(), bad.options.end());
        ToolRun r = dirtool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        EXPECT_EQ(files_named("new"), std::vector<std::string>{});
    }
}

// One import that has to succeed, with the records it must leave. They have to be listed in the
// order of their codes, since they are compared with a walk through the map that records() gives.
struct GoodImport {
    const char *what;
    std::string csv;
    std::vector<std::string> options; /* after KIND */
    std::vector<Bytes> stored;        /* the locations the store then holds */
};

// A column that the header leaves out gets its default: blanks for the name, and for the flags
// what location() gives. The last case has 60 zeros and a 7, which is read as 7, although 65 zeros
// are refused in BAD_IMPORTS: leading zeros are allowed, but not in any number. A separator inside
// a field needs quotes only if it is the one in use, so "Kelso, East" stands bare between
// semicolons.
const GoodImport GOOD_IMPORTS[] = {
    {"a header in any case", "CODE,Name,fLaGs\nL1,Clinic,0\n", {}, {location("L1", "Clinic", 0)}},
    {"semicolons",
     "code;name\r\nL1;\"Kelso; West\"\r\nL2;Kelso, East\r\n",
     {"--separator", ";"},
     {location("L1", "Kelso; West"), location("L2", "Kelso, East")}},
    {"tabs",
     "Code\tName\nL1\tKelso, West\n",
     {"--separator", "tab"},
     {location("L1", "Kelso, West")}},
    {"tabs, given as the character",
     "code\tname\nL1\tx\n",
     {"--separator=\t"},
     {location("L1", "x")}},
    {"a field as long as its column",
     "code,name\nL1," + std::string(30, 'x') + "\n",
     {},
     {location("L1", std::string(30, 'x'))}},
    {"a number with leading zeros",
     "code,flags\nL1," + std::string(60, '0') + "7\n",
     {},
     {location("L1", "", 7)}},
};

TEST_P(Dirtool, ImportReadsHeadersInAnyCaseAndOtherSeparators)
{
    for (const GoodImport &good : GOOD_IMPORTS) {
        SCOPED_TRACE(good.what);
        spit(dir_.file("good.csv"), good.csv);
        // The case's place in the table makes the store's name, good-0, good-1 and so on, since
        // the cases use the same codes. The subtraction is valid because good is a reference into
        // the array; with a copy it would not be.
        const std::string store = db(std::string("good-") + std::to_string(&good - GOOD_IMPORTS));
        std::vector<std::string> args = {store, "import", "locations", dir_.file("good.csv")};
        args.insert(args.end(), good.options.begin(), good.options.end());
        ToolRun r = dirtool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The name in store has been through db() already, so it is opened directly and not with
        // open(), which takes the short name.
        ASSERT_EQ(store_open(store.c_str()), 0) << store_last_error();
        std::vector<Bytes> stored;
        for (const auto &entry : records(STORE_LOCATIONS))
            stored.push_back(entry.second);
        EXPECT_EQ(stored, good.stored);
        store_close();
    }
}

/* An export with another separator reads back with it, and quotes what holds it. */
TEST_P(Dirtool, ExportWithASeparatorReadsBackWithIt)
{
    open("semi");
    add(STORE_LOCATIONS, location("L1", "Kelso; West"));
    add(STORE_LOCATIONS, location("L2", "Kelso, East"));
    ToolRun r = dirtool({db("semi"), "export", "locations", "--separator", ";"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What is quoted follows the separator: the name with a semicolon gets quotes, and the one
    // with a comma, which would need them in an ordinary CSV, gets none.
    EXPECT_EQ(r.out, "code;flags;name\r\nL1;1;\"Kelso; West\"\r\nL2;1;Kelso, East\r\n");
    // The text is read back from standard input, with the option in its other spelling.
    ASSERT_EQ(dirtool({db("semi-copy"), "import", "locations", "--separator=;"}, r.out).status, 0);
    open("semi-copy");
    EXPECT_EQ(records(STORE_LOCATIONS).size(), 2u);
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read("L1      ", out.data()), 0);
    EXPECT_EQ(out, location("L1", "Kelso; West"));
}

/* Generating again with the same seed makes the same codes: the message says what to do. */
TEST_P(Dirtool, GeneratingTheSameCodesAgainNamesTheSeedAndReplace)
{
    ASSERT_EQ(dirtool({db("twice"), "generate", "locations", "50"}).status, 0);
    ToolRun again = dirtool({db("twice"), "generate", "locations", "50"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(
        again.err.find(
            ": the store holds codes that this run makes (the same COUNT "
            "and --seed make the same ones every time; the seed is 1): give another --seed to "
            "add others, or import the records with --replace to overwrite them; nothing "
            "generated"),
        std::string::npos)
        << again.err;
    ASSERT_EQ(dirtool({db("twice"), "generate", "locations", "50", "--seed", "2"}).status, 0);
    open("twice");
    // 50 from seed 1 and 50 from seed 2: the refused run in between added nothing, and the two
    // seeds share no code at this count.
    EXPECT_EQ(records(STORE_LOCATIONS).size(), 100u);
}

// A code can clash with one in the store or with one earlier in the same file. --replace lifts the
// first refusal, as shown here, but not the second, for which BAD_IMPORTS has cases with
// --replace.
TEST_P(Dirtool, ImportRefusesExistingKeysUnlessReplacing)
{
    open("replace");
    add(STORE_LOCATIONS, location("L1", "Old name"));
    spit(dir_.file("new.csv"), "code,name\nL1,New name\nL2,Second\n");
    ToolRun refused = dirtool({db("replace"), "import", "locations", dir_.file("new.csv")});
    EXPECT_EQ(refused.status, 1);
    // The refusal names the line of the new file that clashes, here the first record after the
    // header.
    EXPECT_NE(refused.err.find("line 2: the code exists already"), std::string::npos)
        << refused.err;
    ToolRun replaced =
        dirtool({db("replace"), "import", "locations", "--replace", dir_.file("new.csv")});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    open("replace");
    Bytes out(LOCATION_SIZE);
    ASSERT_EQ(location_read("L1      ", out.data()), 0);
    EXPECT_EQ(out, location("L1", "New name"));
    // Replacing also adds: L2 was in no store before and is there now, beside the L1 that was
    // overwritten.
    EXPECT_EQ(location_read("L2      ", out.data()), 0);
}

// Keys are given on the command line without padding, for an area its name and for a doctor the
// code. Deleting the same doctor twice shows that a key that is not there is a failure and not a
// silent success.
TEST_P(Dirtool, DeleteRemovesOneEntry)
{
    open("delete");
    add(STORE_DOCTORS, doctor("D1", "Smith", "Ann"));
    add(STORE_DOCTORS, doctor("D2", "Jones", "Bob"));
    add(STORE_AREAS, area("North Riverton"));
    ASSERT_EQ(dirtool({db("delete"), "delete", "doctors", "D1"}).status, 0);
    ASSERT_EQ(dirtool({db("delete"), "delete", "areas", "North Riverton"}).status, 0);
    ToolRun missing = dirtool({db("delete"), "delete", "doctors", "D1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no entry of doctors has the code \"D1\""), std::string::npos)
        << missing.err;
    // The key has 13 characters where a code has 8. It is refused with status 1, like a key that
    // is not found, and not as a usage error; D2 below shows that nothing else was deleted.
    EXPECT_EQ(dirtool({db("delete"), "delete", "doctors", "TOO-LONG-CODE"}).status, 1);
    open("delete");
    Bytes out(DOCTOR_SIZE);
    // Both outcomes are checked through the store itself: the deleted key is reported as not
    // found, and its neighbour can still be read.
    EXPECT_EQ(doctor_read("D1      ", out.data()), STORE_NOT_FOUND);
    EXPECT_EQ(doctor_read("D2      ", out.data()), 0);
    Bytes area_out(AREA_SIZE);
    EXPECT_EQ(area_read(fixed("North Riverton", 20).c_str(), area_out.data()), STORE_NOT_FOUND);
}

// Three stores are filled with the same count, two of them with the same seed, and compared
// through their exports. The stores are kept from one kind to the next, so each ends up holding
// the three kinds.
TEST_P(Dirtool, GenerationIsDeterministicAndPlausible)
{
    const char *kinds[] = {"areas", "doctors", "locations"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k]);
        // The fifth character of the name chooses the seed: gen-a and gen-b get 7, gen-c gets 8.
        for (const char *name : {"gen-a", "gen-b", "gen-c"}) {
            ToolRun r = dirtool(
                {db(name), "generate", kinds[k], "1500", "--seed", name[4] == 'c' ? "8" : "7"});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        ToolRun a = dirtool({db("gen-a"), "export", kinds[k]});
        ToolRun b = dirtool({db("gen-b"), "export", kinds[k]});
        ToolRun c = dirtool({db("gen-c"), "export", kinds[k]});
        EXPECT_EQ(a.out, b.out) << "the same seed gives the same directory";
        EXPECT_NE(a.out, c.out) << "another seed gives another";
        open("gen-a");
        std::map<std::string, Bytes> all = records(static_cast<StoreKind>(k));
        // The map holds one entry a key, so its size shows that 1500 different keys were made.
        EXPECT_EQ(all.size(), 1500u);
        // The offset is that of the name column for the kind; for a doctor it is the first part of
        // the name.
        size_t offset = k == 0 ? AREA_NAME : k == 1 ? DOCTOR_NAME_PART_1 : LOCATION_NAME;
        std::map<std::string, int> names;
        for (const auto &entry : all) {
            std::string key = field(entry.second.data(), key_offset(static_cast<StoreKind>(k)),
                                    store_key_width(static_cast<StoreKind>(k)));
            EXPECT_NE(key, std::string(key.size(), ' '));
            // The first 20 bytes are counted, the full width of an area's name but not of the
            // others, which are 30 wide. Longer names that differ after that count as the same.
            ++names[field(entry.second.data(), offset, 20)];
        }
        // Areas are left out because their name is their key and so cannot repeat.
        if (k != 0) {
            EXPECT_LT(names.size(), all.size()) << "names repeat, as in a real directory";
        }
        store_close();
    }
}

// The bytes are checked in the stored record and not in an export, so the fixed parts of the
// layout are seen as they are: the marker of 1, the field that has to stay blank and the ten
// positions that may hold letters, digits or blanks.
TEST_P(Dirtool, GeneratedDoctorsAreActiveRecordsOfTheHostsShape)
{
    ASSERT_EQ(dirtool({db("shape"), "generate", "doctors", "300"}).status, 0);
    open("shape");
    int active = 0;
    for (const auto &entry : records(STORE_DOCTORS)) {
        const Bytes &r = entry.second;
        ASSERT_EQ(r.size(), DOCTOR_SIZE);
        EXPECT_EQ(r[0], 'D');
        EXPECT_EQ(r[DOCTOR_MARKER], 1);
        EXPECT_EQ(field(r.data(), DOCTOR_BLANK_20, 20), std::string(20, ' '));
        for (size_t i = DOCTOR_DETAIL_11; i < DOCTOR_DETAIL_11 + 10; ++i)
            EXPECT_TRUE(isalnum(r[i]) || r[i] == ' ');
        // The lowest bit of the first flag byte marks an active doctor, so the sum is their
        // number. More than 250 of the 300 must be active; a few that are not are allowed.
        active += r[DOCTOR_FLAGS] & 1;
    }
    EXPECT_GT(active, 250);
}

/* A store that generate makes from nothing is built beside its name and placed when complete;
 * it holds what the same run adds to an existing store, with the same indexes and the store's
 * usual journal, and nothing else is left in its directory. */
TEST_P(DirtoolOnSqlite, GenerateIntoANewStoreGivesWhatAnExistingStoreGets)
{
    const char *kinds[] = {"areas", "doctors", "locations"};
    // Opening and closing makes an empty store, so that generate finds one there and adds to it,
    // while "new" has to be made.
    open("existing");
    store_close();
    // Only the first kind finds no store called "new". The doctors and locations are then added to
    // the store that the areas run has placed, which shows that it can be written to like another.
    for (const char *kind : kinds) {
        ToolRun made = dirtool({db("new"), "generate", kind, "1200", "--seed", "5"});
        ASSERT_EQ(made.status, 0) << made.err;
        // The whole of standard error is compared, so a progress line or a warning would fail
        // here.
        EXPECT_EQ(made.err, "dirtool: 1200 "s + kind + " generated\n")
            << "no progress off a terminal";
        ASSERT_EQ(dirtool({db("existing"), "generate", kind, "1200", "--seed", "5"}).status, 0);
    }
    for (const char *kind : kinds)
        EXPECT_EQ(dirtool({db("new"), "export", kind}).out,
                  dirtool({db("existing"), "export", kind}).out)
            << kind;
    // One string lists each table and index with its SQL, sorted by name so that the order of
    // creation does not matter. The coalesce is needed because the indexes that SQLite makes
    // itself have a NULL there; joined to a name that gives NULL, which group_concat leaves out,
    // and a difference in them would go unseen.
    const char *const schema = "SELECT group_concat(name || ':' || coalesce(sql, ''), '|') FROM "
                               "(SELECT name, sql FROM sqlite_master ORDER BY name)";
    const std::string existing_schema = query("existing", schema);
    EXPECT_EQ(query("new", schema), existing_schema);
    // Two stores that both lacked their indexes would still be equal, so one index is looked for
    // by name.
    EXPECT_NE(existing_schema.find("doctor_by_name"), std::string::npos);
    // Write-ahead logging is recorded in the database file, so a connection opened later still
    // reports it.
    EXPECT_EQ(query("new", "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query("new", "PRAGMA integrity_check"), "ok");
    /* the store, and at most its log files (which the store keeps beside it for its readers,
     * and a program of SQLite's own defaults removes when it closes last) */
    const std::vector<std::string> beside = files_named("new");
    // An assertion and not an expectation, since front() on an empty vector is undefined.
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(beside.front(), "new.db");
    for (const std::string &name : beside)
        EXPECT_TRUE(name == "new.db" || name == "new.db-shm" || name == "new.db-wal") << name;
}

// The directory in the store's path does not exist, so there is no place to build the new store.
// The run has to fail with a message and may not create the directory.
TEST_P(DirtoolOnSqlite, GenerateRefusesWhatItCannotMakeAndLeavesNothing)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{dir_.file("no-such-dir/d.db"), "generate", "doctors", "10"}, "cannot make a file beside"},
    };
    for (const Case &c : cases) {
        ToolRun r = dirtool(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(files_named("no-such-dir").empty());
}

/* On a terminal a long run shows one line rewritten in place with the rows done and the rate,
 * and ends it before the closing message. */
TEST_P(DirtoolOnSqlite, GenerateShowsItsProgressOnATerminal)
{
    // The value -1 makes the assertion fail if the helper returns without having set a status.
    int status = -1;
    const std::string shown =
        dirtool_on_terminal({db("watched"), "generate", "doctors", "200000"}, &status);
    ASSERT_EQ(status, 0) << shown;
    // The carriage return at the start is what rewrites the line in place. The last progress line
    // has to show the full count, with commas in its numbers, whereas the closing message below
    // writes 200000 without them.
    EXPECT_NE(shown.find("\rdirtool: 200,000 of 200,000 doctors (100%), "), std::string::npos)
        << shown;
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("\rdirtool: [0-9,]+ of 200,000 doctors \\([0-9]+%\\), [0-9,]+ rows/s")))
        << shown;
    EXPECT_NE(shown.find("dirtool: 200000 doctors generated"), std::string::npos) << shown;
    open("watched");
    // The buffer has to have room for as many entries as the call below asks for, here 10.
    Bytes page(10 * DOCTOR_ENTRY_SIZE);
    // The list is read through the store's own function, so a store built in one long run has to
    // serve a lookup as well as an export.
    ASSERT_EQ(doctor_list(1, 0, 1, nullptr, 0, page.data(), 10), 0);
    EXPECT_EQ(page_keys(STORE_DOCTORS, page, 10).size(), 10u);
}

/* A new store's fill (store_create) that adds one record and then does what the test says. */
struct Filling {
    Bytes record;                  /* added to the new store */
    std::function<int32_t()> then; /* its result is the fill's */
};

// Has the form that StoreFill asks for: the context is the test's Filling, handed over as a plain
// pointer, so it has to live until store_create() returns. The record goes into the store being
// built. If that fails, its status is returned and then() is not called, so a test that expects
// another status shows the failure.
int32_t fill_and_then(void *context)
{
    Filling &f = *static_cast<Filling *>(context);
    int32_t status = store_record_put(STORE_DOCTORS, f.record.data(), false);
    return status == STORE_OK ? f.then() : status;
}

/* A store that appears at the name while the new one is built is kept as it is; the new one
 * goes. */
TEST_P(DirtoolOnSqlite, NewStoreNeverReplacesAStoreThatAppearedMeanwhile)
{
    const std::string raced = db("raced");
    // The file is written from inside the fill, after store_create() has found the name free and
    // before it can place the finished store there. The lambda holds raced by reference, so both
    // have to stay in scope until the call is over.
    Filling filling{doctor("D7", "Built", "Aside"), [&] {
                        spit(raced, "someone else's store");
                        return static_cast<int32_t>(STORE_OK);
                    }};
    StoreFill fill = {fill_and_then, nullptr, &filling};
    // The fill itself returns STORE_OK, so this status comes from the step that places the store.
    EXPECT_EQ(store_create(raced.c_str(), &fill), STORE_EXISTS);
    const std::string error = store_last_error();
    EXPECT_NE(
        error.find("cannot create the store " + raced + ": a store has appeared there meanwhile"),
        std::string::npos)
        << error;
    // The text is no database, and it is compared byte for byte: the file that appeared may be
    // neither replaced nor opened as a store and written to.
    EXPECT_EQ(read_all(raced), "someone else's store");
    EXPECT_EQ(files_named("raced"), std::vector<std::string>{"raced.db"});
    /* one that is there before is not touched at all: the fill is not called */
    filling.then = [] { return static_cast<int32_t>(STORE_BAD_ARGUMENT); };
    // The fill reaches the changed then() because it holds a pointer to filling. Were it called,
    // the result would be STORE_BAD_ARGUMENT; STORE_EXISTS shows that the name was checked first.
    EXPECT_EQ(store_create(raced.c_str(), &fill), STORE_EXISTS);
    EXPECT_EQ(read_all(raced), "someone else's store");
}

/* A store whose fill fails never gets the name and leaves no file, and the fill's status is the
 * result. */
TEST_P(DirtoolOnSqlite, NewStoreLeftUnfinishedLeavesNothing)
{
    // No memory runs out here: the fill adds its record and then returns that status, so there is
    // something written to clean up when store_create() gives up.
    Filling filling{doctor("D1", "Unfinished", "Fill"),
                    [] { return static_cast<int32_t>(STORE_NO_MEMORY); }};
    StoreFill fill = {fill_and_then, nullptr, &filling};
    EXPECT_EQ(store_create(db("dropped").c_str(), &fill), STORE_NO_MEMORY);
    EXPECT_TRUE(files_named("dropped").empty());
}

// A command line and a part of the answer to it, shared by the two tables below. Some messages end
// with a line end on purpose: "--seed takes ..." followed by a line end is the answer to a missing
// value, while a bad value gets ", not 'x'" after the same words.
struct CommandLineCase {
    std::vector<std::string> args; /* "@" stands for the test's store */
    const char *message;           /* part of what dirtool says: on standard error for a usage
                                      error, on standard output for help */
};

/* Each says what was expected, in the words of the usage (STORE, KIND, COUNT, KEY, FILE). */
const CommandLineCase USAGE_ERRORS[] = {
    {{}, "dirtool: no STORE given: dirtool STORE COMMAND KIND ..."},
    {{"@"}, "dirtool: no command after STORE: expected export, import, delete or generate"},
    {{"export", "@", "areas"},
     "dirtool: STORE comes first, then the command: dirtool STORE export KIND ..."},
    {{"@", "frobnicate", "areas"},
     "dirtool: unknown command 'frobnicate': expected export, import, delete or generate"},
    {{"@", "export"}, "dirtool: export needs a KIND: areas, doctors or locations"},
    {{"@", "export", "patients"},
     "dirtool: KIND must be areas, doctors or locations, not 'patients'"},
    {{"@", "generate", "areas"},
     "dirtool: generate needs a COUNT: a whole number from 0 to 1000000000"},
    {{"@", "generate", "doctors", "ten"},
     "dirtool: COUNT must be a whole number from 0 to 1000000000, not 'ten'"},
    {{"@", "generate", "areas", "-5"},
     "COUNT must be a whole number from 0 to 1000000000, not '-5'"},
    {{"@", "generate", "areas", "+5"},
     "COUNT must be a whole number from 0 to 1000000000, not '+5'"},
    {{"@", "generate", "doctors", "1000000001"},
     "COUNT must be a whole number from 0 to 1000000000, not '1000000001'"},
    {{"@", "generate", "areas", "5", "--seed"},
     "dirtool: --seed takes a whole number from 0 to 18446744073709551615\n"},
    {{"@", "generate", "areas", "5", "--seed", "x"},
     "--seed takes a whole number from 0 to 18446744073709551615, not 'x'"},
    {{"@", "generate", "areas", "5", "--seed=-1"},
     "--seed takes a whole number from 0 to 18446744073709551615, not '-1'"},
    {{"@", "generate", "areas", "5", "6"},
     "dirtool: unexpected argument '6': generate takes one COUNT"},
    {{"@", "generate", "areas", "5", "--count"},
     "dirtool: unknown option '--count' for generate: it takes --seed N"},
    {{"@", "delete", "areas"},
     "dirtool: delete needs a KEY: the name of the record of areas to delete"},
    {{"@", "delete", "doctors", "D1", "D2"},
     "dirtool: unexpected argument 'D2': delete takes one KEY"},
    {{"@", "export", "areas", "--encoding", "latin1"},
     "dirtool: --encoding takes utf-8 or raw, not 'latin1'"},
    {{"@", "export", "areas", "--encoding"}, "dirtool: --encoding needs a value: utf-8 or raw"},
    {{"@", "import", "areas", "--codepage", "852"},
     "--codepage takes 850 (the default), 437, 858 or 1252, not '852'"},
    {{"@", "import", "areas", "--codepage=cp850"},
     "--codepage takes 850 (the default), 437, 858 or 1252, not 'cp850'"},
    {{"@", "export", "areas", "--encoding", "raw", "--codepage", "850"},
     "--codepage belongs to --encoding utf-8"},
    {{"@", "import", "areas", "--replce"},
     "dirtool: unknown option '--replce' for import: it takes --replace, --separator, --encoding "
     "and --codepage"},
    {{"@", "export", "areas", "--replace"},
     "dirtool: unknown option '--replace' for export: it takes --separator,"},
    {{"@", "export", "areas", "a.csv", "b.csv"},
     "dirtool: unexpected argument 'b.csv': export takes one FILE"},
    {{"@", "import", "areas", "--separator", "ab"},
     "dirtool: --separator takes one character (',', ';', '|', ...) or tab, not 'ab'"},
    {{"@", "import", "areas", "--separator"},
     "dirtool: --separator takes one character (',', ';', '|', ...) or tab\n"},
    {{"@", "export", "areas", "--separator", "\""},
     "--separator takes one character (',', ';', '|', ...) or tab, not '\"'"},
};

// The answer to a command line that cannot be used has three parts on standard error: what was
// wrong, a usage line and a pointer to the help. Standard output stays empty, so a program reading
// an export from a pipe gets no text that it could take for CSV.
TEST_P(Dirtool, UsageErrorsSayWhatWasExpected)
{
    for (const CommandLineCase &c : USAGE_ERRORS) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, db("u")));
        // Status 2 sets a wrong command line apart from a command that ran and failed, which gives
        // 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nusage: dirtool STORE "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help` says more."), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The cases share the store name "u", and one look at the end covers them. A PostgreSQL store
    // is no file in the test's directory, so there this would say nothing.
    if (GetParam() == Backend::sqlite) {
        EXPECT_TRUE(files_named("u").empty())
            << "a command line that cannot be used touches no store";
    }
}

/* -h or --help anywhere: the help of the command named, else of dirtool, on standard output. */
const CommandLineCase HELP[] = {
    {{"--help"}, "usage: dirtool STORE export KIND"},
    {{"-h"}, "`dirtool COMMAND --help` says more of each command, with an example."},
    {{"@", "--help"}, "KIND   areas, doctors or locations"},
    {{"@", "export", "--help"},
     "usage: dirtool STORE export KIND [--separator C] [--encoding E] [--codepage N] [FILE]\n\n"},
    {{"export", "-h"}, "FILE is replaced only by a whole export"},
    {{"@", "export", "areas", "out.csv", "--help"},
     "Example:\n  dirtool ~/.local/share/lookups-demo/demo.db export locations"},
    {{"@", "import", "locations", "x.csv", "-h"}, "usage: dirtool STORE import KIND [--replace]"},
    {{"@", "import", "--help"},
     "  --replace      a record whose key the store holds overwrites the stored one"},
    {{"delete", "--help"}, "usage: dirtool STORE delete KIND KEY\n"},
    {{"@", "generate", "doctors", "ten", "--help"},
     "usage: dirtool STORE generate KIND COUNT [--seed N]\n"},
    {{"@", "generate", "-h"},
     "Example:\n  dirtool /tmp/large.db generate doctors 1000000 --seed 7\n"},
};

// Asking for help wins over what is wrong with the rest of the line: "generate doctors ten --help"
// ends with status 0 although "ten" is no COUNT, and "export -h" needs no STORE.
TEST_P(Dirtool, HelpOfDirtoolAndOfEachCommand)
{
    for (const CommandLineCase &c : HELP) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolRun r = dirtool(on_store(c.args, db("h")));
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the help begins with the usage line. The case's own message may stand anywhere in
        // it.
        EXPECT_EQ(r.out.rfind("usage: dirtool STORE ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    if (GetParam() == Backend::sqlite) {
        EXPECT_TRUE(files_named("h").empty()) << "help touches no store";
    }
}

// A TEST_P runs only through an instantiation, and belongs to the suite it names: the tests of
// Dirtool run once for each backend here and are not repeated for the subclass. backend_test_name
// gives the runs their names.
INSTANTIATE_TEST_SUITE_P(Backends, Dirtool, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_test_name);
// Backend::postgresql must stay out of this list: tests of this suite pass db() to SQLite and to
// store_create() as a path, and look for the store's files.
INSTANTIATE_TEST_SUITE_P(Backends, DirtoolOnSqlite, ::testing::Values(Backend::sqlite),
                         backend_test_name);

} // namespace
} // namespace store_test
