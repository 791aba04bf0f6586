#pragma once
// Reading CSV files of answer sheets: lines from a byte stream and the cells
// of one line. The end of the data, an overlong line and a malformed cell are
// told apart from the text read, so no cell or line text can stand for them.
//
// Lines end at a line feed, and every carriage return is dropped; a file
// that holds no line feed at all ends its lines with carriage returns
// alone, as some spreadsheets write them, and is read with CR line ends
// (see LineEndsOf). Cells are
// separated by a comma or a TAB and lose the blanks at both ends; a cell may
// be enclosed in double quotes (which may then hold commas, TABs and
// blanks, but never a double quote: there is no escape).

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <array>
#include <optional>

constexpr int kMaxCsvCells = 500;
// Far more than 180 answers and the identity cells need, so a row of a real
// file always fits; a longer one is refused rather than gathered without end.
constexpr qint64 kMaxCsvLineBytes = 64 * 1024;

// The cells of the line split last: items 1..CsvFieldCount. Item 0 is never
// written, so it reads as the empty text wherever a column is not named.
struct CsvCells {
  std::array<QString, kMaxCsvCells + 1> CsvFields{};
  int CsvFieldCount = 0;
  const QString& cell(int i) const {
    static const QString none;
    return i >= 0 && i <= CsvFieldCount ? CsvFields[size_t(i)] : none;
  }
};

enum class CsvLineRead {
  Line,    // `line` holds the next line
  End,     // the bytes are used up or cannot be read
  TooLong  // the line runs past kMaxCsvLineBytes; reading stops there
};
enum class CsvLineEnds {
  LineFeed,       // a line feed ends a line; carriage returns are dropped
  CarriageReturn  // a carriage return ends a line
};
// How the next `bytesLeft` bytes of `file` end their lines: CarriageReturn
// when they hold no line feed, some carriage return and some other byte (a
// file of nothing but carriage returns holds no line). Reads ahead and
// returns to the position it started from.
CsvLineEnds LineEndsOf(QIODevice& file, qint64 bytesLeft);
// The next line of `file` into `line`, without its line end. `bytesLeft`
// starts at the file's length and is counted down between calls. Text after
// the last line end is delivered as a last line.
CsvLineRead GetLine(QIODevice& file, qint64& bytesLeft, QString& line,
                    CsvLineEnds ends = CsvLineEnds::LineFeed);
// Steps over a UTF-8 byte-order mark at the start of the file, as
// spreadsheets write it before their "CSV UTF-8" files.
void SkipByteOrderMark(QIODevice& file, qint64& bytesLeft);
// True for a line of nothing but separators and blanks: no row at all.
bool isEmptyCsvRow(const QString& line);

// Takes the next cell off the front of `rest` and returns it; nullopt for a
// malformed cell. `separator` becomes "," when a comma or a TAB ended the
// cell, and stays empty at the end of the line or after a malformed cell.
std::optional<QString> GetField(QString& rest, QString& separator);

enum class CsvSplit {
  Split,        // every cell of the line is in the store
  Malformed,    // a cell did not parse; the cells before it are in the store
  TooManyCells  // the line holds more than 500 cells
};
// Splits a whole line into `cells`. An empty line is one empty cell.
CsvSplit MySplit(const QString& line, CsvCells& cells);

// Whether a spreadsheet opening a CSV file would read a cell holding `text`
// as a formula: it begins with "=", "@", a TAB or a CR, or with "+" or "-"
// followed by more than a number (a signed number stays a number).
bool readsAsFormula(QByteArrayView text);
bool readsAsFormula(QStringView text);
// Whether the export writes `text`, a field made from a sheet's text, with an
// apostrophe before its first character that is not a blank, the form a
// spreadsheet shows as text: when the field as the reader gives it back
// (without the blanks at its ends) would read as a formula once any
// apostrophes it already begins with are taken off.
bool needsTextApostrophe(QByteArrayView text);
// A cell as the reader gives it (no blanks at its ends) as the sheet's text:
// one leading apostrophe taken off where the export put it on (the rest,
// less any further leading apostrophes, reads as a formula); any other cell
// unchanged. So every field comes back as the reader gives it without the
// export's apostrophe.
QString FromSpreadsheetText(const QString& cell);
