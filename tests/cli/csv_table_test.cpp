// The set as a CSV table and back, through the edits a spreadsheet makes when it saves.
#include "cli/csv_table.h"

#include <gtest/gtest.h>

#include <string>

namespace mirto::cli {
namespace {

// Builds afresh the set that the export and round-trip tests start from, so a test may alter its
// copy freely. KNOWN_TABLE and FORMER_TABLE spell out the same values by hand: a change here must
// be made in both, and the import cases that search those tables for pieces of rows must still
// find them. Texts 4 to 14 are left unset and appear in both tables as empty lines.
MeasurementSet knownSet() {
  MeasurementSet set;
  fillBandMantissas(set);
  // The literal is split after \xE6 because a hex escape takes every hex digit that follows it:
  // unsplit, the A of "A-1" would become part of the escape. The comma and the quotes in the title
  // force the exporter to quote the field and double its quotes.
  set.title =
      "Amp \xE6"
      "A-1, \"B\" side";  // CP437 0xE6 is the micro sign
  // The values cover the number forms that differ between the layouts: 0.125 is written as .125 in
  // the former one, and -0.0001234f and 1E20f appear there with an exponent and the digits of the
  // nearest single.
  const float responses[BAND_COUNT] = {-2.5f, 0, 1, 0.125f, -0.0001234f, 3, 1E20f, -1, 0, 0, 0, 0.5f, -40};
  // Bands count from 1, the array from 0.
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = responses[b - 1];
  set.text(1) = "First line";
  // The two leading blanks must survive. In KNOWN_TABLE they follow the one blank after the colon,
  // which belongs to the label and not to the text.
  set.text(2) = "  indented";
  set.text(3) =
      "\xC4\xC4\xC4 \xF8"
      "C";  // a rule and a degree sign
  // Harmless in a comma-separated table, but a separator once the table is saved with semicolons,
  // which two of the round-trip edits rely on.
  set.text(15) = "Last; with a semicolon";
  return set;
}

// The table exportCsv writes for knownSet: band rows of the shortest decimals that read back
// to the singles, then the texts in UTF-8 as comment lines of one field, quoted where a comma,
// a quote or an end blank needs it.
const std::string KNOWN_TABLE =
    "band,frequency_hz,response_db\n"
    "1,31.5,-2.5\n"
    "2,63,0\n"
    "3,125,1\n"
    "4,250,0.125\n"
    "5,500,-0.0001234\n"
    "6,1000,3\n"
    "7,2000,1e+20\n"
    "8,4000,-1\n"
    "9,8000,0\n"
    "10,10000,0\n"
    "11,12500,0\n"
    "12,16000,0.5\n"
    "13,20000,-40\n"
    "\"# title: Amp \u00B5A-1, \"\"B\"\" side\"\n"
    "# text 1: First line\n"
    "# text 2:   indented\n"
    "# text 3: \u2500\u2500\u2500 \u00B0C\n"
    "# text 4:\n# text 5:\n# text 6:\n# text 7:\n# text 8:\n# text 9:\n# text 10:\n"
    "# text 11:\n# text 12:\n# text 13:\n# text 14:\n"
    "# text 15: Last; with a semicolon\n";

// The same set as the former layout wrote it: numbers in the program's own format, the texts
// in a fourth column.
const std::string FORMER_TABLE =
    "band,frequency_hz,response_db,text\n"
    "1,31.5,-2.5,\n"
    "2,63,0,\n"
    "3,125,1,\n"
    "4,250,.125,\n"
    "5,500,-1.23399993753992E-004,\n"
    "6,1000,3,\n"
    "7,2000,1.000000020040877E+020,\n"
    "8,4000,-1,\n"
    "9,8000,0,\n"
    "10,10000,0,\n"
    "11,12500,0,\n"
    "12,16000,.5,\n"
    "13,20000,-40,\n"
    "title,,,\"Amp \u00B5A-1, \"\"B\"\" side\"\n"
    "text 1,,,First line\n"
    "text 2,,,\"  indented\"\n"
    "text 3,,,\u2500\u2500\u2500 \u00B0C\n"
    "text 4,,,\ntext 5,,,\ntext 6,,,\ntext 7,,,\ntext 8,,,\ntext 9,,,\ntext 10,,,\n"
    "text 11,,,\ntext 12,,,\ntext 13,,,\ntext 14,,,\n"
    "text 15,,,Last; with a semicolon\n";

// Compares with a table written out by hand, so an error that export and import share, and that a
// round trip would therefore hide, still shows here.
TEST(CsvExport, KnownSetGivesExactBytes) { EXPECT_EQ(exportCsv(knownSet()), KNOWN_TABLE); }

// Each field that differs, for a readable failure.
std::string differences(const MeasurementSet& a, const MeasurementSet& b) {
  // Stays empty when none of the fields looked at here differ. A failed comparison with nothing
  // listed therefore points to a part of the set that operator== sees and this function does not.
  std::string out;
  if (a.title != b.title) out += " title '" + a.title + "' / '" + b.title + "'";
  for (int i = 1; i <= BAND_COUNT; ++i) {
    if (a.mantissa(i) != b.mantissa(i))
      out += " mantissa " + std::to_string(i) + ": " + std::to_string(a.mantissa(i)) + " / " +
             std::to_string(b.mantissa(i));
    // std::to_string prints six decimals, so two responses that differ only further down look
    // alike in the message; the entry still names the band.
    if (a.response(i) != b.response(i))
      out += " response " + std::to_string(i) + ": " + std::to_string(a.response(i)) + " / " +
             std::to_string(b.response(i));
  }
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) {
    if (a.text(n) != b.text(n)) out += " text " + std::to_string(n) + ": '" + a.text(n) + "' / '" + b.text(n) + "'";
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text closed by a line feed counts as a line: a rest without one is dropped, and a CR
  // before the line feed stays in the line. The tables passed in end with a line feed, so nothing
  // of them is lost.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text. Otherwise replacing "\n" with "\r\n", or a quote
  // with two, would find its own result again and never end. The searched text must not be empty,
  // since an empty one matches at every position.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Every field quoted, as a spreadsheet does with "quote all text cells".
std::string allQuoted(const std::string& table) {
  std::string out;
  // Splitting first gives the bare field contents, so a field that was already quoted is not
  // wrapped in a second pair of quotes.
  for (const auto& record : splitCsv(table, ',')) {
    std::string line;
    // An empty line means the first field, which takes no comma. That holds even if the first
    // field is itself empty, because its two quotes already make the line non-empty. Quotes inside
    // a field are doubled, as CSV requires.
    for (const auto& field : record.fields)
      line += (line.empty() ? "\"" : ",\"") + replaced(field, "\"", "\"\"") + "\"";
    out += line + "\r\n";
  }
  return out;
}

// Semicolons between fields and decimal commas, as a spreadsheet in a German locale saves.
std::string semicolonsAndDecimalCommas(const std::string& table) {
  std::string out;
  for (const auto& record : splitCsv(table, ',')) {
    std::string line;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      std::string field = record.fields[i];
      // Only the frequency and response columns get a decimal comma, so "1,31.5,-2.5" becomes
      // "1;31,5;-2,5". A comment row is a single field at index 0, and points in its text stay as
      // they are.
      if (i == 1 || i == 2) field = replaced(field, ".", ",");
      // With semicolons as separators a comma no longer calls for quotes, but a semicolon or a
      // quote does. Text 15 thus gains quotes that it lacks in KNOWN_TABLE.
      if (field.find_first_of(";\"") != std::string::npos) field = "\"" + replaced(field, "\"", "\"\"") + "\"";
      line += (i == 0 ? "" : ";") + field;
    }
    out += line + "\n";
  }
  return out;
}

TEST(CsvRoundTrip, TheSetComesBackAfterASpreadsheetSavedIt) {
  const MeasurementSet set = knownSet();
  struct Edit {
    const char* what;
    std::string table;
  };
  std::string withoutTrailingEmpties = replaced(FORMER_TABLE, ",\n", "\n");
  withoutTrailingEmpties = replaced(withoutTrailingEmpties, ",,,\n", "\n");
  // A spreadsheet writes every row with as many fields as the widest: the comment rows padded.
  std::string padded;
  // A comment row has its # at position 0, or at 1 when the field is quoted, as the title is. For
  // band rows and the header find returns npos, which is far above 1, so they pass unchanged. Two
  // commas bring the single field up to the three of the header.
  for (const std::string& line : linesOf(KNOWN_TABLE)) padded += line + (line.find('#') <= 1 ? ",,\n" : "\n");
  // The importer receives nothing but the text, so separator, decimal sign, layout, line ends and
  // byte order mark have to be recognised from the table itself. In the case of the cut comment,
  // text 15 arrives as two fields and must come back as one text with its semicolon.
  const Edit edits[] = {
      {"as written", KNOWN_TABLE},
      {"comment rows padded with empty fields", padded},
      {"the former layout", FORMER_TABLE},
      {"the former layout, CR LF", replaced(FORMER_TABLE, "\n", "\r\n")},
      {"the former layout, every field quoted", allQuoted(FORMER_TABLE)},
      {"CR LF line ends", replaced(KNOWN_TABLE, "\n", "\r\n")},
      {"every field quoted, CR LF", allQuoted(KNOWN_TABLE)},
      {"a byte order mark first", "\xEF\xBB\xBF" + KNOWN_TABLE},
      {"empty fields at the end of a row left out", withoutTrailingEmpties},
      {"semicolons and decimal commas", semicolonsAndDecimalCommas(KNOWN_TABLE)},
      {"semicolons, a comment left unquoted and cut at its semicolon",
       replaced(semicolonsAndDecimalCommas(KNOWN_TABLE), "\"# text 15: Last; with a semicolon\"",
                "# text 15: Last; with a semicolon")},
      {"numbers re-formatted", replaced(replaced(KNOWN_TABLE, ",0.125\n", ",.125\n"), ",-2.5\n", ",-2.50\n")},
      {"the former layout's numbers re-formatted",
       replaced(replaced(FORMER_TABLE, ",.125,", ",0.125,"), ",-2.5,", ",-2.50,")},
      {"no last line end", KNOWN_TABLE.substr(0, KNOWN_TABLE.size() - 1)},
  };
  for (const auto& edit : edits) {
    // An unrecognised table ends the whole test, whereas a refusal below is recorded and the loop
    // goes on, so one run shows every edit that the importer refuses.
    ASSERT_TRUE(isExportedTable(edit.table)) << edit.what;
    MeasurementSet back;
    try {
      back = importExportedTable(edit.table);
    } catch (const ImportRefusal& refusal) {
      ADD_FAILURE() << edit.what << ": refused at line " << refusal.line << ": " << refusal.reason;
      continue;
    }
    EXPECT_TRUE(back == set) << edit.what << ":" << differences(back, set);
  }
}

// Every code but the control codes, which a data file cannot hold in a text.
TEST(CsvRoundTrip, EveryCp437CharacterInATextComesBack) {
  MeasurementSet set = knownSet();
  std::string everyCode;
  // The counter is an int because an unsigned char would wrap before reaching 256. The loop
  // collects 223 characters: 0x20 to 0x7E are 95, and 0x80 to 0xFF are 128.
  for (int c = 0x20; c < 256; ++c) {
    if (c != 0x7F) everyCode += static_cast<char>(c);
  }
  // The first 128 characters are 0x20 to 0x7E and 0x80 to 0xA0; the other 95, 0xA1 to 0xFF, go to
  // text 5. Text 4 therefore also begins with a blank that must be kept.
  set.text(4) = everyCode.substr(0, 128);
  set.text(5) = everyCode.substr(128);
  const MeasurementSet back = importExportedTable(exportCsv(set));
  EXPECT_TRUE(back == set) << differences(back, set);
}

// The table has no mantissa column, so the import must work each mantissa out from frequency_hz
// and hit the same single exactly. The other round trips keep the mantissas of fillBandMantissas
// and would pass even if the import just filled those in. Zero is included as the edge value.
TEST(CsvRoundTrip, OtherMantissasComeBackFromTheirFrequencies) {
  MeasurementSet set = knownSet();
  set.mantissa(1) = 3.1f;
  set.mantissa(13) = 1.6f;
  set.mantissa(6) = 0;
  const MeasurementSet back = importExportedTable(exportCsv(set));
  EXPECT_TRUE(back == set) << differences(back, set);
}

TEST(CsvRoundTrip, ATextASpreadsheetWouldTakeForAFormulaNeverBeginsACell) {
  // The last two begin with an apostrophe of their own. It must come back untouched in this
  // layout, although the import removes one before a formula sign in the former layout.
  const char* formulas[] = {"=HYPERLINK(\"x\")", "+1 dB", "-3 dB", "@SUM(A1)", "'=quoted", "'plain"};
  MeasurementSet set = knownSet();
  for (const char* text : formulas) {
    set.title = text;
    set.text(7) = text;
    const std::string table = exportCsv(set);
    for (const std::string& line : linesOf(table)) {
      // In a quoted line the cell's content begins after the quote. Only the first field of each
      // line is examined: a negative response such as -2.5 in the third column is a number and may
      // begin with its sign.
      const std::size_t first = line.starts_with('"') ? 1 : 0;
      EXPECT_EQ(std::string_view("=+-@\t\r'").find(line[first]), std::string_view::npos) << text << ": " << line;
    }
    const MeasurementSet back = importExportedTable(table);
    EXPECT_TRUE(back == set) << text << ":" << differences(back, set);
  }
}

TEST(CsvImport, TheFormerLayoutsApostropheBeforeAFormulaIsRemoved) {
  struct Case {
    const char* field;  // as the former layout wrote it
    const char* text;
  };
  // One apostrophe goes, and only if a formula sign follows it directly or after further
  // apostrophes: "''=quoted" becomes "'=quoted" and "'''-twice" becomes "''-twice". Before an
  // ordinary letter, or alone, it is part of the text and stays.
  const Case cases[] = {
      {"\"'=HYPERLINK(\"\"x\"\")\"", "=HYPERLINK(\"x\")"},
      {"'+1 dB", "+1 dB"},
      {"'-3 dB", "-3 dB"},
      {"'@SUM(A1)", "@SUM(A1)"},
      {"''=quoted", "'=quoted"},
      {"'''-twice", "''-twice"},
      {"'plain", "'plain"},
      {"a = b", "a = b"},
      {"'", "'"},
  };
  for (const auto& c : cases) {
    // The field goes into the row as it stands, so a case that contains quotes must bring its own
    // CSV quoting, as the first one does.
    const std::string table = replaced(FORMER_TABLE, "text 1,,,First line", std::string("text 1,,,") + c.field);
    EXPECT_EQ(importExportedTable(table).text(1), c.text) << c.field;
  }
}

TEST(CsvImport, RowsThatDoNotFitAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    std::string from, to;  // KNOWN_TABLE with this replacement
    // Counted from 1 at the header, which puts band b on line b + 1, the title on 15 and text n on
    // 15 + n. A row that is absent has no line and reports 0.
    int line;
    std::string reason;
    bool former = true;  // the case is of the former layout
  };
  // Several edits break two rules at once and fix which one is reported: turning band 13 into a
  // second 12 also leaves 13 missing, yet the duplicate is named. A field that spans lines is
  // reported at the line where its row begins. The 256 characters are one more than a text may
  // have, and 1E39 exceeds the largest single, about 3.4E38.
  const Case cases[] = {
      {"a response that is not a number", "\n2,63,0,\n", "\n2,63,zero,\n", 3, "response 'zero' is not a number"},
      {"a frequency that is not a number", "\n3,125,1,\n", "\n3,1 25,1,\n", 4, "frequency '1 25' is not a number"},
      {"a band number beyond 13", "\n13,20000", "\n14,20000", 14, "no band 14"},
      {"a band twice", "\n13,20000", "\n12,20000", 14, "band 12 a second time"},
      {"a missing band", "13,20000,-40,\n", "", 0, "no row for band 13"},
      {"an unknown row", "text 1,", "remark,", 16, "'remark' is neither a band, the title nor a text line 1 to 15"},
      {"a key shorter than a text line's", "\n13,20000,-40,", "\nab,1,2,", 14,
       "'ab' is neither a band, the title nor a text line 1 to 15"},
      {"a text line without its number", "text 1,", "text ,", 16,
       "'text' is neither a band, the title nor a text line 1 to 15"},
      {"text line 16", "text 1,", "text 16,", 16, "'text 16' is neither a band, the title nor a text line 1 to 15"},
      {"a text line twice", "text 2,", "text 1,", 17, "text line 1 a second time"},
      {"a character CP437 lacks", "First line", "First \u20AC line", 16,
       "the text holds '\u20AC', which the program's character set lacks"},
      {"the glyph of the end-of-file code", "First line", "First \u2192 line", 16,
       "the text holds '\u2192', the glyph of a control code, which a data file cannot hold"},
      {"a line break in a text", "First line", "\"First\nline\"", 16,
       "the text holds U+000A, which the program's character set lacks"},
      {"DEL in a text", "First line", "First\x7Fline", 16,
       "the text holds U+007F, which the program's character set lacks"},
      {"a C1 control in a text", "First line", "First\u009B2Jline", 16,
       "the text holds U+009B, which the program's character set lacks"},
      {"a line separator in a text", "First line", "First\u2028line", 16,
       "the text holds U+2028, which the program's character set lacks"},
      {"a text longer than a data file line", "First line", std::string(256, 'x'), 16,
       "the text is longer than 255 characters"},
      {"a quote never closed", "text 15,,,Last", "text 15,,,\"Last", 30, "a quoted field is never closed"},
      {"a response beyond the single range", ",-40,", ",1E39,", 14,
       "the response lies beyond the single-precision range"},
      {"a response that is not a number", "\n2,63,0\n", "\n2,63,zero\n", 3, "response 'zero' is not a number", false},
      {"a text line twice", "# text 2:", "# text 1:", 17, "text line 1 a second time", false},
      {"a title twice", "# text 15:", "# title:", 30, "the title a second time", false},
      {"a character CP437 lacks", "First line", "First \u20AC line", 16,
       "the text holds '\u20AC', which the program's character set lacks", false},
      {"a text longer than a data file line", "First line", std::string(256, 'x'), 16,
       "the text is longer than 255 characters", false},
      {"a text line beyond 15", "# text 15:", "# text 16:", 30,
       "'text 16' is neither a band, the title nor a text line 1 to 15", false},
  };
  for (const auto& c : cases) {
    const std::string table = replaced(c.former ? FORMER_TABLE : KNOWN_TABLE, c.from, c.to);
    // Proves that the searched piece occurs in the chosen table. Without this check a mistyped
    // piece would leave the table intact, and the case would fail with a misleading "not refused".
    ASSERT_NE(table, c.former ? FORMER_TABLE : KNOWN_TABLE) << c.what;
    try {
      importExportedTable(table);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const ImportRefusal& refusal) {
      EXPECT_EQ(refusal.line, c.line) << c.what;
      EXPECT_EQ(refusal.reason, c.reason) << c.what;
    }
  }
}

TEST(CsvImport, OnlyTheTablesOwnHeaderMakesItATable) {
  // The header alone decides: no band rows are needed here, and a table that is recognised may
  // still be refused by the import. Quotes, semicolons and CR LF make no difference, but two of
  // the right column names are too few.
  EXPECT_TRUE(isExportedTable("band,frequency_hz,response_db,text\n"));
  EXPECT_TRUE(isExportedTable("\"band\";\"frequency_hz\";\"response_db\";\"text\"\r\n"));
  EXPECT_TRUE(isExportedTable("band,frequency_hz,response_db\n"));
  EXPECT_TRUE(isExportedTable("\"band\",\"frequency_hz\",\"response_db\"\r\n"));
  EXPECT_FALSE(isExportedTable("band,frequency_hz\n"));
  EXPECT_FALSE(isExportedTable("Frequency,Level\n20,1\n"));
  EXPECT_FALSE(isExportedTable("20,1\n"));
  EXPECT_FALSE(isExportedTable(""));
}

TEST(CsvSplit, QuotedFieldsMayHoldSeparatorsQuotesAndLineEnds) {
  const auto records = splitCsv("a,\"b,c\",\"d\"\"e\"\r\n\r\n\"f\r\ng\",h\n", ',');
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b,c", "d\"e"}));
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"f\ng", "h"}));
  EXPECT_EQ(records[1].line, 3);
}

}  // namespace
}  // namespace mirto::cli
