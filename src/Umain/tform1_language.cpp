// The language tables: captions of the main window and the 24 message texts from LanguageIni.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <iterator>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"
#include "platform/file_io.h"
#include "platform/port_info.h"
#include "platform/text_codec.h"

namespace {

enum class Target { Page, Item, ComboText, Button, PanelCaption };

struct CaptionRow {
  const char* key;
  const char* defaultText;
  Target target;
  const char* control;
};

// In the order applied. Several rows share a key; each reads it again.
constexpr CaptionRow kCaptions[] = {
    {"Programm Memory", "Programm Memory", Target::Page, "TabSheet1"},
    {"Data Memory", "Data Memory", Target::Page, "TabSheet2"},
    {"Ext.FLASH", "Ext.FLASH", Target::Page, "TabSheet3"},
    {"Files", "Files", Target::Item, "Loadfiles1"},
    {"Load Files", "Load Files", Target::Item, "LoadFiles"},
    {"Programm Memory", "Programm Memory", Target::Item, "ProgrammMemory3"},
    {"Data Memory", "Data Memory", Target::Item, "DataMemory3"},
    {"Reload Files", "Reload Files", Target::Item, "ReloadFiles"},
    {"Programm Memory", "Programm Memory", Target::Item, "ProgrammMemory1"},
    {"Data Memory", "Data Memory", Target::Item, "DataMemory1"},
    {"Save Files", "Save Files", Target::Item, "SaveFiles2"},
    {"Programm Memory", "Programm Memory", Target::Item, "ProgrammMemory2"},
    {"Data Memory", "Data Memory", Target::Item, "DataMemory2"},
    {"All Files", "All Files", Target::Item, "AllFiles1"},
    {"Save Files as", "Save Files as", Target::Item, "SaveFilesas1"},
    {"Project", "Project", Target::Item, "Savefiles1"},
    {"Programm Memory", "Programm Memory", Target::Item, "ProgrammMemory4"},
    {"Data Memory", "Data Memory", Target::Item, "DataMemory4"},
    {"Choice COM", "Choice COM", Target::Item, "ChoiceCOM1"},
    {"Test link", "Test link", Target::Item, "TestLink1"},
    {"Language", "Language", Target::Item, "Language1"},
    {"Help", "Help", Target::Item, "Help1"},
    {"About", "About", Target::Item, "About1"},
    {"PROCESSOR TIP", "PROCESSOR TIP", Target::ComboText, "CB_proc"},
    {"FLASH TIP", "FLASH TIP", Target::ComboText, "CB_FLASH"},
    {"READ DEVICE", "READ DEVICE", Target::Button, "Tload"},
    {"WRITE DEVICE", "WRITE DEVICE", Target::Button, "TbPan"},
    {"READ BUFFER", "READ BUFFER", Target::Button, "TBver"},
    {"WRITE BUFFER", "WRITE BUFFER", Target::Button, "TBeraze"},
    {"Create Project", "Create Project", Target::Item, "CreateProject1"},
    {"Save Project", "Save Project", Target::Item, "SaveProject1"},
    {"Load Project", "Load Project", Target::Item, "LoadProject1"},
    {"Import file", "Import file", Target::Item, "Importfile1"},
    {"Reload File", "Reload File", Target::Item, "SMP1"},
    {"Export file", "Export file", Target::Item, "Exportfile1"},
    {"Compare", "Compare...", Target::Item, "Compare1"},
    {"Production run...", "Production run...", Target::Item, "Production1"},
    {"STOP", "STOP", Target::Button, "TbStop"},
    {"Panel1", "Do not extract device from panel", Target::PanelCaption, "Panel1"},
};

constexpr const char* kMessageDefaults[24] = {
    "Code protection is enabled. Further reading is disabled",
    "Code protection is enabled",
    "Read?",
    "Load EXP FLASH SmartCard",
    "All operation: OK",
    "Loading DATA MEMORY",
    "Loading PROGRAM MEMORY",
    "Preparation CART",
    "Loading EXP FLASH",
    "Restore DATA EEPROM",
    "Restore PROGRAM MEMORY",
    "Loading EEPROM",
    "Loading DATA EEPROM",
    "Loading CONFIG",
    "Not found Smart Card!",
    "Writing EXP FLASH",
    "Erasing MEMORY",
    "Writing DATA EEPROM",
    "Writing PROGRAM MEMORY",
    "Writing CONFIG",
    "Writing EEPROM",
    "Writing EXP FLASH",
    "Programmer is find successfully on ",
    "Programmer was not found. Connect programmer and choice COM port again.",
};

// The grids' own texts: key, and the field of Tdump8View::Texts (whose value is the default).
struct GridTextRow {
  const char* key;
  std::string Tdump8View::Texts::*field;
};

constexpr GridTextRow kGridTexts[] = {
    {"Go to prompt", &Tdump8View::Texts::goToPrompt},
    {"Find prompt", &Tdump8View::Texts::findPrompt},
    {"Bad address", &Tdump8View::Texts::badAddress},
    {"No such address", &Tdump8View::Texts::noSuchAddress},
    {"Bad pattern", &Tdump8View::Texts::badPattern},
    {"Not found", &Tdump8View::Texts::notFound},
    {"Find wrapped", &Tdump8View::Texts::wrapped},
    {"Mark image", &Tdump8View::Texts::markImageTip},
    {"Mark file", &Tdump8View::Texts::markFileTip},
};

bool HasCyrillic(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  }
  return false;
}

// The texts beside the 24 message texts, in the order of ExtraText: the key in the language
// file and the English default. %1, %2, ... are filled in when the text is shown.
constexpr const char* kExtraTexts[][2] = {
    {"Incomplete image", "Incomplete image"},
    // %1 the page's caption, %2 the bytes read, %3 the bytes asked for
    {"Incomplete image question",
     "The %1 image was not read completely (%2 of %3 bytes). Write it anyway?"},
    // %1 and %2 the captions of the program and data pages, %3 the WRITE DEVICE button's
    {"Card erased",
     "The card's processor has been erased. Its program and data read before are in the %1 and "
     "%2 pages; %3 writes them back."},
    {"Close waits", "The window will close when the operation ends."},
};
static_assert(std::size(kExtraTexts) == static_cast<size_t>(ExtraText::Count));
// The file texts, in the order of TForm1::FileText; keys "sfile0", "sfile1", ...
constexpr const char* kFileTextDefaults[] = {
    "The file name holds a line break and was not added to the recent list",
    "Cannot write file %1: the file is read-only",
    "Cannot open file %1: not a regular file (a FIFO, a device or a socket)",
    "Cannot open file %1: the file is larger than 16 MiB (16777216 bytes), more than any image, "
    "so it is not read",
    "A project path cannot hold a line break: nothing was opened, written or listed",
};
static_assert(std::size(kFileTextDefaults) == static_cast<size_t>(TForm1::FileText::Count));

}  // namespace

void TForm1::SetDefaultMessageTexts() {
  for (int k = 0; k < 24; ++k) MessageTexts[k] = kMessageDefaults[k];
  for (size_t k = 0; k < ExtraTexts.size(); ++k) ExtraTexts[k] = kExtraTexts[k][1];
  for (size_t k = 0; k < FileTexts.size(); ++k) FileTexts[k] = kFileTextDefaults[k];
  ApplyProductionTexts([](const std::string&, const char* defaultText) { return defaultText; });
}

std::string TForm1::FileMessage(FileText which, const std::string& fileName) const {
  std::string text = FileTexts[static_cast<size_t>(which)];
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

std::string TForm1::ErrorText(const std::exception& error) const {
  const auto* file = dynamic_cast<const FileError*>(&error);
  if (file) {
    switch (file->Fault()) {
      case FileFault::ReadOnly:
        return FileMessage(FileText::ReadOnly, file->Path());
      case FileFault::NotRegular:
        return FileMessage(FileText::NotRegular, file->Path());
      case FileFault::TooLarge:
        return FileMessage(FileText::TooLarge, file->Path());
      case FileFault::Other:
        break;
    }
  }
  return error.what();
}

void TForm1::ApplyLanguage(int number) {
  // A language file is UTF-8 or windows-1251; the whole file decides which, each value is
  // decoded accordingly. The file itself is never rewritten beyond the one value below.
  const std::string& path = LanguageIni->Path();
  const bool utf8 = !FileExists(path) || IsValidUtf8(ReadWholeFile(path));
  auto decode = [utf8](const std::string& value) {
    return QString::fromStdString(utf8 ? value : Cp1251ToUtf8(value));
  };
  // The file is read and split once for the menu names, and once more after the write below
  // for the texts of the language.
  ProfileSnapshot file = LanguageIni->Snapshot();
  auto read = [&](const std::string& section, const std::string& key, const char* defaultText) {
    return decode(file.ReadString(section, key, defaultText));
  };

  // 1. The menu takes language n's name from the (n + 2)-th section in file order.
  const std::vector<std::string> sections = file.Sections();
  const int languages = static_cast<int>(sections.size()) - 1;
  // 2.
  for (int n = 0; n < 8; ++n) {
    QAction* item = Item("L" + std::to_string(n));
    if (n < languages) {
      item->setText(read(sections[n + 1], "Lang" + std::to_string(n), "No assign"));
      item->setVisible(true);
    } else {
      item->setVisible(false);
    }
  }
  // 3.
  LanguageIni->WriteString("init", "Lang", std::to_string(number));
  file = LanguageIni->Snapshot();
  // 4.
  const std::string section = std::to_string(number);
  for (const CaptionRow& row : kCaptions) {
    const QString text = read(section, row.key, row.defaultText);
    const QString name = QString::fromLatin1(row.control);
    switch (row.target) {
      case Target::Page: {
        QWidget* page = findChild<QWidget*>(name);
        PageControl1->setTabText(PageControl1->indexOf(page), text);
        break;
      }
      case Target::Item:
        Item(row.control)->setText(text);
        break;
      case Target::ComboText:
        // A drop-down list keeps showing its selected item; the text shows only when no item
        // is selected.
        findChild<QComboBox*>(name)->setPlaceholderText(text);
        break;
      case Target::Button:
        findChild<QToolButton*>(name)->setText(text);
        break;
      case Target::PanelCaption:
        Panel1->setText(text);
        break;
    }
  }
  // 5.
  for (int k = 0; k < 24; ++k) {
    MessageTexts[k] = read(section, "smes" + std::to_string(k), kMessageDefaults[k]).toStdString();
  }
  for (size_t k = 0; k < ExtraTexts.size(); ++k) {
    ExtraTexts[k] = read(section, kExtraTexts[k][0], kExtraTexts[k][1]).toStdString();
  }
  // The verify and compare reports, and the grids' prompts, notes and character code page:
  // windows-1251 for a language whose name is written in Cyrillic, windows-1252 otherwise.
  for (int id = 0; id < kReportTextCount; ++id) {
    const ReportText& row = kReportTexts[id];
    ReportTexts.text[static_cast<size_t>(id)] = read(section, row.key, row.english).toStdString();
  }
  const Tdump8View::Texts defaults;
  Tdump8View::Texts texts;
  for (const GridTextRow& row : kGridTexts) {
    texts.*row.field = read(section, row.key, (defaults.*row.field).c_str()).toStdString();
  }
  const bool cyrillic = HasCyrillic(read(section, "Lang" + section, ""));
  for (Tdump8View* grid : {dump81, dump82, dump83}) {
    grid->SetTexts(texts);
    grid->SetCyrillic(cyrillic);
  }
  // The reasons and advice for a port that cannot be opened, and the Choice COM tips.
  portTexts_.clear();
  for (const PortTextRow& row : PortTextRows()) {
    portTexts_[row.key] = read(section, row.key, row.english).toStdString();
  }
  RefreshComTips();
  for (size_t k = 0; k < FileTexts.size(); ++k) {
    FileTexts[k] = read(section, "sfile" + std::to_string(k), kFileTextDefaults[k]).toStdString();
  }
  ApplyProductionTexts([&](const std::string& key, const char* defaultText) {
    return read(section, key, defaultText).toStdString();
  });
}

void TForm1::LClick(int number) { ApplyLanguage(number); }
