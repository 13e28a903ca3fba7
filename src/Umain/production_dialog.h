#pragma once
// The small dialog of "Production run...": where the serial number goes and how it is written,
// how many devices, and the log file. When the log already holds lines it offers to continue
// from its last serial number. Run() shows it modally; tests fill the controls and call Accept.
#include <QDialog>

#include <string>
#include <vector>

#include "Umain/tform1.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace veldrix {

class ProductionDialog : public QDialog {
  Q_OBJECT

 public:
  // Filled from the core's LastProduction, in the texts of its language.
  explicit ProductionDialog(TForm1& window);

  // Shows the dialog; true when the run is to start (Settings() then holds it).
  bool Run();
  // Checks the controls: on success the dialog is accepted; otherwise the reason shows in the
  // dialog, which stays open. Returns whether it was accepted.
  bool Accept();
  const ProductionSettings& Settings() const { return settings_; }
  // The reason shown for the last refused Accept ("" when none).
  std::string Problem() const;
  // Reads the log named in the log-file field and offers its last serial number.
  void RefreshResume();
  // "Save job...": the settings of the controls, the devices and the image files as a job file
  // chosen in a save dialog. "Open job...": a job file's devices and images loaded, its
  // settings in the controls. A problem shows in the dialog. False when nothing was done.
  bool SaveJob();
  bool OpenJob();

  QComboBox* Memory = nullptr;
  QLineEdit* Address = nullptr;
  QSpinBox* Width = nullptr;
  QComboBox* Format = nullptr;
  QComboBox* Order = nullptr;
  QComboBox* Place = nullptr;  // program memory as bytes or retlw words
  QLineEdit* Start = nullptr;
  QLineEdit* Step = nullptr;
  QSpinBox* Count = nullptr;
  QLineEdit* LogFile = nullptr;
  QLineEdit* ListFile = nullptr;  // empty: the sequence
  QLineEdit* Database = nullptr;  // a PostgreSQL connection string; empty: the CSV log alone
  QLineEdit* Series = nullptr;    // empty: the log file's base name
  QLineEdit* Operator = nullptr;  // kept in the settings file
  QCheckBox* Resume = nullptr;
  QCheckBox* Verify = nullptr;  // "Verify each device"

 private:
  TForm1& window_;
  ProductionSettings settings_;
  // The controls' settings put together; the reason shows in the dialog when they are not.
  std::optional<ProductionSettings> Gathered();
  void Fill(const ProductionSettings& settings);

  QLabel* problem_ = nullptr;
  FileDialogState jobDialog_;
  std::optional<uint64_t> lastSerial_;
};

// The tool bar's line of a run in progress ("Good 3, failed 1, last serial number 1004").
QLabel* NewProductionCounts(QWidget* parent);
void ShowProductionCounts(QLabel& label, const AppCore& core);

}  // namespace veldrix
