#pragma once
// Reading CSV files of answer sheets: lines from a byte stream and the cells
// of one line. The end of the data and a malformed cell come back as the
// texts "EOF" and "ParseError", which the import reads as its end marks.
//
// Lines end at a line feed; every carriage return is dropped. Cells are
// separated by a comma or a TAB and lose the blanks at both ends; a cell may
// be enclosed in double quotes (which may then hold commas, TABs and
// blanks, but never a double quote: there is no escape).

#include <QIODevice>
#include <QString>
#include <array>

inline const QString kCsvEof = QStringLiteral("EOF");
inline const QString kCsvParseError = QStringLiteral("ParseError");

constexpr int kMaxCsvCells = 500;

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

// The next line of `file`, without its line end, or "EOF" once the bytes
// are used up or cannot be read. `bytesLeft` starts at the file's length and
// is counted down between calls. Text after the last line feed is delivered
// as a last line.
QString GetLine(QIODevice& file, qint64& bytesLeft);

// Takes the next cell off the front of `rest` and returns it, or
// "ParseError" for a malformed cell. `separator` becomes "," when a comma or
// a TAB ended the cell, and stays empty at the end of the line or after a
// malformed cell.
QString GetField(QString& rest, QString& separator);

enum class CsvSplit {
  Split,        // every cell of the line is in the store
  Malformed,    // a cell did not parse; the cells before it are in the store
  TooManyCells  // the line holds more than 500 cells
};
// Splits a whole line into `cells`. An empty line is one empty cell.
CsvSplit MySplit(const QString& line, CsvCells& cells);
