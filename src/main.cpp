// Program entry. Everything but the window runs below it (app/program.h): a build without the
// window runs script mode, --list-ports, --version and --help exactly as the full one does.
#include "app/program.h"
#if VELDRIX_WINDOW
#include "Umain/window_main.h"
#endif

int main(int argc, char** argv) {
#if VELDRIX_WINDOW
  const veldrix::WindowLauncher window = veldrix::RunWindow;
#else
  const veldrix::WindowLauncher window;
#endif
  return veldrix::RunProgram(argc, argv, VELDRIX_DATA_FROM_BIN, window);
}
