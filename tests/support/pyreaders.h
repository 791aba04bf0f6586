#pragma once
// What the program writes, as the readers its users have see it: Python's
// csv module for CSV files and html.parser for HTML pages.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace pyreaders {

inline QByteArray runPython(const QString& program, const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program, path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QByteArray();
  return p.readAllStandardOutput();
}

// The rows of a CSV file as Python's csv reader gives them (Latin-1 bytes).
inline std::vector<QStringList> csvRows(const QString& path) {
  const QString program = QStringLiteral(
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "    print(json.dumps(list(csv.reader(f))))\n");
  std::vector<QStringList> rows;
  for (const auto& r : QJsonDocument::fromJson(runPython(program, path)).array()) {
    QStringList fields;
    for (const auto& f : r.toArray()) fields << f.toString();
    rows.push_back(fields);
  }
  return rows;
}

// An HTML page as a browser's parser reads it: its tags in order ("<b>",
// "</b>", "<!--" for a comment) and the text between them.
struct HtmlPage {
  QStringList tags;
  QString text;
  bool read = false;
};

inline HtmlPage htmlPage(const QString& path) {
  const QString program = QStringLiteral(
      "import json, sys\n"
      "from html.parser import HTMLParser\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.tags = []; self.text = []\n"
      "    def handle_starttag(self, tag, attrs): self.tags.append('<' + tag + '>')\n"
      "    def handle_startendtag(self, tag, attrs): self.tags.append('<' + tag + '/>')\n"
      "    def handle_endtag(self, tag): self.tags.append('</' + tag + '>')\n"
      "    def handle_comment(self, data): self.tags.append('<!--')\n"
      "    def handle_decl(self, decl): self.tags.append('<!')\n"
      "    def handle_pi(self, data): self.tags.append('<?')\n"
      "    def unknown_decl(self, data): self.tags.append('<![')\n"
      "    def handle_data(self, data): self.text.append(data)\n"
      "p = P()\n"
      "with open(sys.argv[1], encoding='latin-1') as f: p.feed(f.read())\n"
      "p.close()\n"
      "print(json.dumps({'tags': p.tags, 'text': ''.join(p.text)}))\n");
  const QByteArray out = runPython(program, path);
  HtmlPage page;
  if (out.isEmpty()) return page;
  const QJsonObject o = QJsonDocument::fromJson(out).object();
  for (const auto& t : o.value(QStringLiteral("tags")).toArray()) page.tags << t.toString();
  page.text = o.value(QStringLiteral("text")).toString();
  page.read = true;
  return page;
}

}  // namespace pyreaders
