#pragma once
// The workbench's parts of the core that no toolkit needs: its texts (keys "wb..." of the
// language file), the watch over the loaded files, the remembered window place and device
// choices, and the file dialogs' filters and titles.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_log.h"

namespace veldrix {

enum class WbText {
  LogItem,        // the menu item and the window's title
  LogOperations,  // the first tab
  LogTrace,       // the second tab
  Copy,
  SaveLog,
  Close,
  VerifiedOk,
  CompareSame,
  CompareDiffer,  // %1 the differing units
  Failed,
  ReloadChangedItem,
  ChangedOffer,     // %1 the files
  Reloaded,         // %1 the files
  NoDeviceForFile,  // %1 the file, %2 the page
  LoadTitle,        // %1 the page
  SaveAsTitle,      // %1 the page
  CompareTitle,     // %1 the page
  ImportTitle,
  ExportTitle,
  ReadBackTitle,  // %1 the page
  LogSaveTitle,
  HexFiles,
  BinaryFiles,
  AllFiles,
  TextFiles,
  Count
};

struct WbTextRow {
  const char* key;
  const char* english;
};
// The rows in the order of WbText.
const WbTextRow* WbTextRows();

// What the watch knows of a file on disk: its time of last change and its size.
struct FileStamp {
  bool exists = false;
  int64_t changed = 0;  // the file system's time of last change, in its own units
  uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// The three images' files as last read or written by the program, each with the stamp it had
// then and the hashes of the three images at that moment (an image whose hash is still that of
// its file's stamp is unedited since).
class FileWatch {
 public:
  struct Entry {
    std::string name;
    FileStamp stamp;
    uint64_t imageHash[3] = {0, 0, 0};
    FileStamp pending;  // a change seen once; it counts when the next look sees it again
    bool pendingSeen = false;
    FileStamp offered;  // the change last offered (not offered again)
    bool offeredSet = false;
  };
  // The program read or wrote name now; hashes: of the three images as they are now.
  void Stamp(const std::string& name, const uint64_t hashes[3]);
  Entry* Find(const std::string& name);
  void Forget(const std::string& name);

 private:
  std::vector<Entry> entries_;
};

uint64_t HashBytes(const std::vector<uint8_t>& bytes);

// The window's place on the screen (initip.INI, section "window").
struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// What the file dialogs are opened for: it gives the title and the filters.
enum class DialogPurpose { Load, SaveAs, Compare, Import, Export, ReadBack, SaveLog };

// The workbench's state inside the core.
struct WorkbenchState {
  std::string texts[static_cast<size_t>(WbText::Count)];
  OperationLog log;
  FileWatch watch;
  bool reloadChanged = false;
  std::vector<int> changedPages;  // pages whose file changed on disk and waits for a reload
};
WorkbenchState* NewWorkbenchState();
void DeleteWorkbenchState(WorkbenchState* state);

}  // namespace veldrix
