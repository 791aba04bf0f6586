#include "shell/qtports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "shell/helpviewer.h"

namespace {

// Message texts keep CR LF in the core; the dialogs want line feeds.
QString forDisplay(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  return t;
}

QMessageBox::Icon iconFor(int style) {
  switch (style & 0x70) {
    case vbCritical:
      return QMessageBox::Critical;
    case vbQuestion:
      return QMessageBox::Question;
    case vbExclamation:
      return QMessageBox::Warning;
    case vbInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonSpec> buttonsFor(int style) {
  switch (style & 7) {
    case vbOKCancel:
      return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case 2:
      return {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
    case vbYesNoCancel:
      return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo:
      return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case 5:
      return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, vbCancel}};
    default:
      return {{QMessageBox::Ok, vbOK}};
  }
}

// A file name box never starts with a pattern in it.
QString startPath(const FileDialogRequest& req) {
  QString folder = req.startFolder.isEmpty() ? currentFolder() : req.startFolder;
  const QString& name = req.initialName;
  if (name.isEmpty() || name.contains(u'*') || name.contains(u'?')) return folder;
  return QDir(folder).filePath(name);
}

// The detail view's Size, Type and Date columns at least as wide as their
// heads, a typical entry and every entry listed, in the font in use; and in
// view: the name column gives way first, down to a width of its own, then
// the dialog grows within its screen.
void fitDetailColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree || !tree->model()) return;
  QHeaderView* header = tree->header();
  const QFontMetrics body(tree->font());
  const QFontMetrics head(header->font());
  const QString samples[] = {
      QStringLiteral("1023.99 KiB"), QStringLiteral("Folder Folder"),
      QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat)};
  const int margin = 2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;
  for (int c = 1; c < header->count() && c <= 3; ++c) {
    const int had = header->sectionSize(c);
    tree->resizeColumnToContents(c);  // the entries listed now
    const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
    const int want = std::max({had, header->sectionSize(c), head.horizontalAdvance(title) + margin,
                               body.horizontalAdvance(samples[c - 1]) + margin});
    if (header->sectionSize(c) != want) header->resizeSection(c, want);
  }
  if (!dialog.isVisible()) return;
  int others = 0;
  for (int c = 1; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) others += header->sectionSize(c);
  const int view = tree->viewport()->width();
  const int nameMin = body.horizontalAdvance(QLatin1Char('x')) * 24;
  const int name = header->sectionSize(0);
  if (name + others > view && name > nameMin) header->resizeSection(0, std::max(nameMin, view - others));
  const int over = header->sectionSize(0) + others - view;
  if (over > 0) {
    const QRect screen = dialog.screen() ? dialog.screen()->availableGeometry() : QRect();
    const int width =
        screen.isValid() ? std::min(dialog.width() + over, screen.width()) : dialog.width() + over;
    if (width > dialog.width()) dialog.resize(width, dialog.height());
  }
}

// Fits the columns again once the dialog is laid out and whenever a folder's
// entries have been read.
class DetailColumnFitter : public QObject {
 public:
  explicit DetailColumnFitter(QFileDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
    dialog.installEventFilter(this);
    if (auto* model = dialog.findChild<QFileSystemModel*>())
      connect(model, &QFileSystemModel::directoryLoaded, this, [this] { fitLater(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &m_dialog && e->type() == QEvent::Show) fitLater();
    return QObject::eventFilter(watched, e);
  }

 private:
  void fitLater() {
    QTimer::singleShot(0, this, [this] { fitDetailColumns(m_dialog); });
  }
  QFileDialog& m_dialog;
};

// A save dialog gives a typed name without an extension that of the filter
// selected when the name is accepted (none for "(*.*)").
class FileDialog : public QFileDialog {
 public:
  FileDialog(QWidget* parent, const FileDialogRequest& req)
      : QFileDialog(parent, req.title), m_filter(req.filter) {}

 protected:
  void accept() override {
    if (acceptMode() == AcceptSave)
      setDefaultSuffix(filterSuffix(m_filter, int(nameFilters().indexOf(selectedNameFilter()))));
    QFileDialog::accept();
  }

 private:
  QString m_filter;
};

// Open and save dialogs share their set-up.
std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& req, bool save) {
  FileDialog dialog(parent, req);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save && !req.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = qtFileFilter(req.filter).split(QLatin1String(";;"), Qt::SkipEmptyParts);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  const QString start = startPath(req);
  if (QFileInfo(start).isDir()) {
    dialog.setDirectory(start);
  } else {
    dialog.setDirectory(QFileInfo(start).absolutePath());
    dialog.selectFile(QFileInfo(start).fileName());
  }
  fitDetailColumns(dialog);
  new DetailColumnFitter(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return chosen.first();
}

}  // namespace

int QtPrompter::msgBox(const QString& text, int style, const QString& title) {
  QMessageBox box(iconFor(style), title, forDisplay(text), QMessageBox::NoButton, m_parent);
  box.setTextFormat(Qt::PlainText);
  const auto choices = buttonsFor(style);
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (const auto& s : choices) buttons.push_back({box.addButton(s.button), s.answer});
  // The default button is chosen by 256 (second) and 512 (third).
  const size_t def = size_t((style >> 8) & 3);
  if (def < buttons.size()) box.setDefaultButton(buttons[def].first);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& b : buttons)
    if (b.first == clicked) return b.second;
  // Closed without a button.
  return (style & 7) == vbOKOnly ? vbOK : vbCancel;
}

QString QtPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QInputDialog dialog(m_parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(forDisplay(prompt));
  dialog.setTextValue(defaultText);
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.textValue();
}

QString qtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString desc = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(u';', u' ');
    const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
    // A description that already is the bracketed patterns is not repeated;
    // Qt reads patterns apart by blanks only.
    QString shown = desc;
    shown.replace(u';', u' ');
    out << (shown.endsWith(bracketed) ? shown
                                      : (desc.isEmpty() ? bracketed : desc + QLatin1Char(' ') + bracketed));
  }
  return out.join(QLatin1String(";;"));
}

std::optional<QString> QtPrompter::openFile(const FileDialogRequest& req) {
  return runFileDialog(m_parent, req, false);
}

std::optional<QString> QtPrompter::saveFile(const FileDialogRequest& req) {
  return runFileDialog(m_parent, req, true);
}

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("VANTOR"))) {}

QtSettingsStore::QtSettingsStore(const QString& folder)
    : m_settings(std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("VANTOR.ini")),
                                             QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::get(const QString& section, const QString& key) {
  return m_settings->value(section + QLatin1Char('/') + key).toString();
}

bool QtSettingsStore::set(const QString& section, const QString& key, const QString& value) {
  m_settings->setValue(section + QLatin1Char('/') + key, value);
  m_settings->sync();
  if (m_settings->status() != QSettings::NoError) return false;
  // The store replaces its file by a rename it does not sync: a setting
  // reported stored is on the medium only once the file and its folder are.
  QString error;
  return syncFileAndFolder(m_settings->fileName(), error);
}

QString QtSettingsStore::fileName() const {
  return m_settings->fileName();
}

namespace {

// The desktop opens a file through xdg-open, which reports success even when
// no program is set for the file's type; ask first. When that cannot be
// asked, the desktop is left to decide.
bool desktopHasProgramFor(const QString& path, bool page) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
  // A page is a page by its name, also where the MIME data is missing and
  // the database could name no type.
  const QString type = page ? QStringLiteral("text/html") : QMimeDatabase().mimeTypeForFile(path).name();
  if (type.isEmpty()) return true;
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  return query.exitCode() != 0 || !query.readAllStandardOutput().trimmed().isEmpty();
#else
  Q_UNUSED(path);
  Q_UNUSED(page);
  return true;
#endif
}

}  // namespace

bool QtDesktopShell::openFile(const QString& path) {
  // The manual's pages are read in the program's own window where the
  // desktop has no browser for them (told by name: a desktop without a
  // browser may lack the MIME data too).
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool page = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
  if (desktopHasProgramFor(path, page) && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
  return page && showHtmlWindow(path, m_parent) != nullptr;
}

bool QtDesktopShell::openUrl(const QString& url) {
  return QDesktopServices::openUrl(QUrl(url));
}

bool QtDesktopShell::showText(const QString& path) {
  return showTextWindow(path, m_parent) != nullptr;
}

QWidget* showTextWindow(const QString& path, QWidget* parent) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QString text = QString::fromLatin1(file.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  auto* window = new QDialog(parent);
  window->setObjectName(QStringLiteral("TextViewer"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QFileInfo(path).fileName());
  auto* view = new QPlainTextEdit(window);
  view->setObjectName(QStringLiteral("TextViewerText"));
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setStyleHint(QFont::TypeWriter);
  view->setFont(mono);
  view->setPlainText(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
  QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(view);
  layout->addWidget(buttons);
  const QFontMetrics fm(mono);
  window->resize(fm.horizontalAdvance(QString(84, u'0')) + 40, fm.lineSpacing() * 26 + 60);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

QtProgress::QtProgress(QWidget* parent) {
  m_frame = new QGroupBox(QStringLiteral("Please Wait"), parent);
  m_frame->setObjectName(QStringLiteral("Frame1"));
  m_frame->setGeometry(twipsRect(1800, 4680, 2640, 1215));
  m_bar = new QProgressBar(m_frame);
  m_bar->setObjectName(QStringLiteral("ProgressBar1"));
  m_bar->setGeometry(twipsRect(120, 300, 2400, 300));
  m_bar->setTextVisible(false);
  m_label = new QLabel(m_frame);
  m_label->setObjectName(QStringLiteral("Label3"));
  m_label->setGeometry(twipsRect(120, 720, 2400, 375));
  m_frame->hide();
}

QtProgress::~QtProgress() {
  setBusyCursor(false);
}

QGroupBox* QtProgress::frame() const {
  return m_frame;
}

void QtProgress::show(const QString& caption, int minimum, int maximum) {
  if (!m_frame) return;
  m_bar->setMaximum(maximum);
  m_bar->setMinimum(minimum);
  m_bar->setValue(minimum);
  m_shown = minimum;
  m_step = std::max(1, int((int64_t(maximum) - minimum) / 100));
  m_lastShown.invalidate();
  m_label->setText(caption);
  m_frame->show();
  m_frame->raise();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The window's paints wait for its next frame; the frame is shown now.
  m_frame->repaint();
  const QScreen* screen = m_frame->screen();
  const double rate = screen ? screen->refreshRate() : 0.0;
  m_frameMs = rate > 1.0 ? int(std::ceil(1000.0 / rate)) : 17;
  m_lastPainted.start();  // the yield just painted the frame
}

void QtProgress::setValue(int value) {
  if (!m_bar) return;
  // Every value repaints the bar at once; callers report each sheet, so only
  // a visible step (1 %, and 20 ms after the last one) is passed on. The
  // last value is always shown.
  const bool last = value >= m_bar->maximum();
  if (!last) {
    if (std::abs(int64_t(value) - m_shown) < m_step) return;
    if (m_lastShown.isValid() && m_lastShown.elapsed() < 20) return;
  }
  m_shown = value;
  m_lastShown.start();
  // The bar paints at once only when the screen could show a new frame;
  // otherwise its value waits for the next paint (at the latest the next
  // event yield), so a short command paints the frame once.
  if (m_lastPainted.isValid() && m_lastPainted.elapsed() < m_frameMs) {
    m_bar->setUpdatesEnabled(false);
    m_bar->setValue(value);
    m_bar->setUpdatesEnabled(true);  // queues the paint
    return;
  }
  m_lastPainted.start();
  m_bar->setValue(value);
}

void QtProgress::hide() {
  if (!m_frame) return;
  m_label->clear();
  m_frame->hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtProgress::setBusyCursor(bool busy) {
  if (busy == m_busy || !qApp) return;
  m_busy = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void installFontSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                             {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
  // The Courier fonts are fixed pitch; so are their stand-ins.
  for (const char* mono : {"Courier", "Courier New"})
    QFont::insertSubstitutions(QLatin1String(mono),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}
