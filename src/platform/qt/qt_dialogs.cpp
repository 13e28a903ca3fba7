/*
 * Puts the core's notices, questions and file choices on screen as modal Qt boxes, blocking the
 * caller until the user answers. Box texts pass through ToQ, while file names travel as raw bytes
 * through QFile::decodeName and encodeName. OpenFile and SaveFile share RunFileDialog, which turns
 * the filter text into Qt name filters and a default suffix and writes an accepted path back into
 * the caller's FileDialogState. A help topic has to be set before exec, which returns only once
 * the box is closed.
 */
#include "platform/qt/qt_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/qt/help_topic.h"
#include "platform/text_codec.h"

namespace veldrix {

namespace {

// Texts of the core are UTF-8; a text taken raw from a windows-1251 file is shown decoded.
QString ToQ(const std::string& text) { return QString::fromStdString(DecodeLegacyText(text)); }

const char* const kTitle = "Veldrix";
// The help sections of the boxes and of the file dialogs (the project dialogs have their own).
const char* const kBoxTopic = "errors";
const char* const kFilesTopic = "files";
const char* const kProjectsTopic = "projects";

}  // namespace

// Reads the text in pairs split at '|', description first and pattern second. "hex|*.hex;*.*"
// gives the single filter "hex (*.hex *)".
QStringList ToQtNameFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  if (filter.empty()) return filters;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // A last description without a pattern gets an empty one, which ends up as "*": "prg" alone
    // becomes "prg (*)".
    QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
    QStringList globs;
    for (const QString& glob : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString g = glob.trimmed();
      if (g.isEmpty()) continue;
      globs << (g == QLatin1String("*.*") ? QStringLiteral("*") : g);
    }
    if (globs.isEmpty()) globs << QStringLiteral("*");
    QString joined = globs.join(QLatin1Char(' '));
    // An entry without a description is named by its patterns: "|*.hex" becomes "*.hex (*.hex)".
    if (description.isEmpty()) description = joined;
    filters << description + QStringLiteral(" (") + joined + QLatin1Char(')');
  }
  return filters;
}

std::string DefaultSuffix(const FileDialogState& dialog) {
  const QStringList parts = QString::fromStdString(dialog.filter).split(QLatin1Char('|'));
  QStringList globs;
  // Starting at 1 with steps of 2 visits the patterns only. They are gathered over all entries, so
  // "hex|*.hex|all|*.*" counts two and falls back to defaultExt.
  for (qsizetype i = 1; i < parts.size(); i += 2)
    for (const QString& glob : parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!glob.trimmed().isEmpty()) globs << glob.trimmed();
  if (globs.size() == 1 && globs[0].startsWith(QLatin1String("*."))) {
    const QString ext = globs[0].mid(2);
    // Dropping "*." from "*.*" leaves "*", which is no extension to add to a name; wildcards
    // therefore also lead to defaultExt.
    if (!ext.isEmpty() && !ext.contains(QLatin1Char('*')) && !ext.contains(QLatin1Char('?')))
      return ext.toStdString();
  }
  return dialog.defaultExt;
}

void QtDialogs::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kTitle), ToQ(text), QMessageBox::Ok,
                  parent_);
  SetHelpTopic(&box, kBoxTopic);
  box.exec();
}

bool QtDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape or closing the box counts as No although Enter means Yes, so dismissing the question
  // never agrees to it.
  box.setEscapeButton(QMessageBox::No);
  SetHelpTopic(&box, kBoxTopic);
  return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::AskYesNoDefaultNo(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  // Enter and Escape both give No here; Yes takes a deliberate choice.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

YesNoCancel QtDialogs::AskYesNoCancel(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return YesNoCancel::Yes;
  if (answer == QMessageBox::No) return YesNoCancel::No;
  // Whatever is neither Yes nor No counts as Cancel.
  return YesNoCancel::Cancel;
}

void QtDialogs::ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kTitle), ToQ(text), QMessageBox::Ok,
                  parent_);
  SetHelpTopic(&box, kBoxTopic);
  box.exec();
}

std::optional<std::string> QtDialogs::RunFileDialog(FileDialogState& dialog, bool save) {
  QFileDialog fd(parent_);
  // The topic follows the suffix worked out, not defaultExt alone: a dialog with default "prg" but
  // filter "hex|*.hex" gets the files topic.
  SetHelpTopic(&fd, DefaultSuffix(dialog) == "prg" ? kProjectsTopic : kFilesTopic);
  fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  fd.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt's own overwrite question is switched off, so a caller that wants one must ask after the
  // path is returned.
  if (save) fd.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters = ToQtNameFilters(dialog.filter);
  if (!filters.isEmpty()) fd.setNameFilters(filters);
  fd.setDefaultSuffix(QString::fromStdString(DefaultSuffix(dialog)));
  // The directory is set before the name, so that a bare file name is selected inside it.
  if (!dialog.initialDir.empty()) fd.setDirectory(QFile::decodeName(dialog.initialDir.c_str()));
  if (!dialog.fileName.empty()) fd.selectFile(QFile::decodeName(dialog.fileName.c_str()));
  if (!dialog.title.empty()) fd.setWindowTitle(QString::fromStdString(dialog.title));
  // Cancelling leaves the caller's state untouched; fileName changes only once a path was chosen.
  if (fd.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = fd.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // encodeName reverses the decodeName above, giving the path in the bytes the file system calls
  // expect. Keeping it in fileName preselects the same file when the state is used again.
  std::string path = QFile::encodeName(chosen.first()).toStdString();
  dialog.fileName = path;
  return path;
}

std::optional<std::string> QtDialogs::OpenFile(FileDialogState& dialog) {
  return RunFileDialog(dialog, false);
}

std::optional<std::string> QtDialogs::SaveFile(FileDialogState& dialog) {
  return RunFileDialog(dialog, true);
}

}  // namespace veldrix
