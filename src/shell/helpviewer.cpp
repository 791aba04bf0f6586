/*
 * Shows local HTML pages in one non-modal QTextBrowser window per parent. showHtmlWindow checks
 * the file, then finds the parent's existing window by its object name or builds a new one, loads
 * the page and brings the window forward. The window deletes itself when closed, so the next call
 * builds a fresh one. Back and Forward are enabled by the browser's history signals.
 */
#include "shell/helpviewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QDialog* existingWindow(QWidget* parent) {
  if (!parent) return nullptr;
  // Only a direct child named HelpViewer counts; without a parent each call makes a new window.
  return parent->findChild<QDialog*>(QStringLiteral("HelpViewer"), Qt::FindDirectChildrenOnly);
}

QDialog* newWindow(QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setObjectName(QStringLiteral("HelpViewer"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Beside the main window, not in front of it: the manual is read while
  // the program is used.
  window->setModal(false);
  auto* view = new QTextBrowser(window);
  view->setObjectName(QStringLiteral("HelpViewerText"));
  view->setOpenLinks(true);
  // Links within the pages load in the browser; other links are handed to the desktop.
  view->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
  QPushButton* back = buttons->addButton(QStringLiteral("Back"), QDialogButtonBox::ActionRole);
  back->setObjectName(QStringLiteral("HelpViewerBack"));
  QPushButton* forward = buttons->addButton(QStringLiteral("Forward"), QDialogButtonBox::ActionRole);
  forward->setObjectName(QStringLiteral("HelpViewerForward"));
  back->setEnabled(false);
  forward->setEnabled(false);
  QObject::connect(back, &QPushButton::clicked, view, &QTextBrowser::backward);
  QObject::connect(forward, &QPushButton::clicked, view, &QTextBrowser::forward);
  QObject::connect(view, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  QObject::connect(view, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  // The title follows each loaded page: its HTML title, or the file's name when it has none.
  QObject::connect(view, &QTextBrowser::sourceChanged, window, [window, view] {
    const QString title = view->documentTitle();
    window->setWindowTitle(title.isEmpty() ? QFileInfo(view->source().toLocalFile()).fileName() : title);
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(view);
  layout->addWidget(buttons);
  window->resize(820, 640);
  return window;
}

}  // namespace

QWidget* showHtmlWindow(const QString& path, QWidget* parent) {
  const QFileInfo info(path);
  // Null before any window is made or changed.
  if (!info.isFile() || !info.isReadable()) return nullptr;
  QDialog* window = existingWindow(parent);
  if (!window) window = newWindow(parent);
  auto* view = window->findChild<QTextBrowser*>(QStringLiteral("HelpViewerText"));
  view->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}
