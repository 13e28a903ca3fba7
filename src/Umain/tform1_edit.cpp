// Editing in the window's grids: each grid's edit keys become calls of the core, which changes
// the page's image and its undo history; the grid shows the changed bytes, the cells edited
// since the last save or device write in their own colour, and the page's caption an asterisk
// while its image holds changes no file has.
#include <QTabWidget>

#include "UDump8/qt/tdump8_view.h"
#include "Umain/tform1.h"

namespace veldrix {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TForm1::ConnectGridEditing() {
  for (int page = 0; page < kPageCount; ++page) {
    Tdump8Editing editing;
    editing.typeDigit = [this, page](uint32_t element, int digit, int digitIndex) {
      bool complete = false;
      Guarded([&] { complete = core_->TypeHexDigit(page, element, digit, digitIndex); });
      return complete;
    };
    editing.typeByte = [this, page](size_t offset, uint8_t byte) {
      Guarded([&] { core_->TypeByte(page, offset, byte); });
    };
    editing.fill = [this, page](uint32_t first, uint32_t last, uint32_t value) {
      Guarded([&] { core_->FillCells(page, first, last, value); });
    };
    editing.paste = [this, page](uint32_t element, const std::string& text) {
      Guarded([&] { core_->PasteHexText(page, element, text); });
    };
    editing.undo = [this, page] { Guarded([&] { core_->Undo(page); }); };
    editing.redo = [this, page] { Guarded([&] { core_->Redo(page); }); };
    editing.edited = [this, page](size_t offset) {
      // The read-back of a verify is not the image: nothing of it is an edit.
      return !core_->Grid(page).readBack && core_->ByteEdited(page, offset);
    };
    Grid(page)->SetEditing(std::move(editing));
  }
}

void TForm1::ShowEditedPages() {
  for (int page = 0; page < kPageCount; ++page) {
    QString caption = Q(core_->Caption("TabSheet" + std::to_string(page + 1)));
    if (core_->Modified(page)) caption += QLatin1Char('*');
    if (PageControl1->tabText(page) != caption) PageControl1->setTabText(page, caption);
  }
}

void TForm1::ShowEditedCells(int page) {
  const GridState& state = core_->Grid(page);
  Grid(page)->UpdateBytes(core_->GridImage(page), state.changedFrom, state.changedTo);
}

}  // namespace veldrix
