/*
 * Edits the settings of a production run and hands back a checked copy. The constructor fills the
 * controls from the core's LastProduction and Fill does so from an opened job; Gathered goes the
 * other way, giving settings or showing why it cannot. Accept and SaveJob both go through
 * Gathered, but only Accept stores the result, so after a cancel Settings() is still what the
 * dialog opened with. RefreshResume finds the last logged serial number, from which Accept can
 * move the start on. Two free functions make and fill a label with the run's counts.
 */
#include "Umain/production_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt/help_topic.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace veldrix {

ProductionDialog::ProductionDialog(TForm1& window) : QDialog(&window), window_(window) {
  const AppCore& core = window.Core();
  auto t = [&core](int k) { return core.ProductionText(k); };
  setObjectName(QStringLiteral("ProductionDialog"));
  SetHelpTopic(this, "production");
  setWindowTitle(Q(t(0)));
  settings_ = core.LastProduction;
  const SerialSetting& s = settings_.serial;

  auto* form = new QFormLayout;
  Memory = new QComboBox(this);
  Memory->setObjectName(QStringLiteral("ProductionMemory"));
  // The items must stand in the order of the SerialMemory values: the index is cast to and from
  // that type here, in Fill and in Gathered. The same holds for Format and SerialFormat below.
  for (int k : {27, 28, 29, 35}) Memory->addItem(Q(t(k)));
  Memory->setCurrentIndex(static_cast<int>(s.memory));
  form->addRow(Q(t(9)), Memory);

  // Room enough for "0x", eight hex digits and the closing zero; an address of 255 shows as
  // "0xFF".
  char address[16];
  std::snprintf(address, sizeof address, "0x%X", s.address);
  Address = new QLineEdit(QString::fromLatin1(address), this);
  Address->setObjectName(QStringLiteral("ProductionAddress"));
  form->addRow(Q(t(10)), Address);

  Width = new QSpinBox(this);
  Width->setObjectName(QStringLiteral("ProductionWidth"));
  // setValue clamps to this range, so a stored width of 12 would show as 8.
  Width->setRange(1, 8);
  Width->setValue(s.width);
  form->addRow(Q(t(11)), Width);

  Format = new QComboBox(this);
  Format->setObjectName(QStringLiteral("ProductionFormat"));
  for (int k : {19, 20, 21, 22}) Format->addItem(Q(t(k)));
  Format->setCurrentIndex(static_cast<int>(s.format));
  form->addRow(Q(t(12)), Format);

  Order = new QComboBox(this);
  Order->setObjectName(QStringLiteral("ProductionOrder"));
  Order->addItem(Q(t(23)));
  Order->addItem(Q(t(24)));
  // Index 1 is little endian; Gathered turns it back into "le", and index 0 into "be".
  Order->setCurrentIndex(s.littleEndian ? 1 : 0);
  form->addRow(Q(t(13)), Order);

  Place = new QComboBox(this);
  Place->setObjectName(QStringLiteral("ProductionPlace"));
  Place->addItem(Q(t(41)));
  Place->addItem(Q(t(42)));
  Place->setCurrentIndex(s.place == SerialPlace::Retlw ? 1 : 0);
  form->addRow(Q(t(40)), Place);

  // A text field, because serial numbers can be 64 bits wide and a QSpinBox holds only an int.
  // What is typed here is checked later, in Gathered.
  Start = new QLineEdit(QString::number(s.start), this);
  Start->setObjectName(QStringLiteral("ProductionStart"));
  form->addRow(Q(t(14)), Start);
  Step = new QLineEdit(QString::number(s.step), this);
  Step->setObjectName(QStringLiteral("ProductionStep"));
  form->addRow(Q(t(15)), Step);

  Count = new QSpinBox(this);
  Count->setObjectName(QStringLiteral("ProductionCount"));
  // The range has to come before the value: a new QSpinBox goes from 0 to 99 and would cut a
  // stored count of 500 to 99.
  Count->setRange(1, 100000);
  Count->setValue(settings_.count);
  form->addRow(Q(t(16)), Count);

  // With a database an empty log file means no CSV copy; without one, the default log.
  LogFile = new QLineEdit(Q(settings_.logPath.empty() && settings_.database.empty()
                                ? "production.csv"
                                : settings_.logPath),
                          this);
  LogFile->setObjectName(QStringLiteral("ProductionLogFile"));
  form->addRow(Q(t(17)), LogFile);

  ListFile = new QLineEdit(Q(settings_.listPath), this);
  ListFile->setObjectName(QStringLiteral("ProductionListFile"));
  form->addRow(Q(t(43)), ListFile);

  // Stations on several machines: the numbers and the log in PostgreSQL.
  Database = new QLineEdit(Q(settings_.database), this);
  Database->setObjectName(QStringLiteral("ProductionDatabase"));
  Database->setPlaceholderText(QStringLiteral("host=db.local dbname=veldrix user=station1"));
  form->addRow(Q(t(48)), Database);
  Series = new QLineEdit(Q(settings_.series), this);
  Series->setObjectName(QStringLiteral("ProductionSeries"));
  form->addRow(Q(t(49)), Series);

  Operator = new QLineEdit(Q(window.Core().OperatorName()), this);
  Operator->setObjectName(QStringLiteral("ProductionOperator"));
  form->addRow(Q(t(38)), Operator);

  Resume = new QCheckBox(this);
  Resume->setObjectName(QStringLiteral("ProductionResume"));

  Verify = new QCheckBox(Q(t(32)), this);
  Verify->setObjectName(QStringLiteral("ProductionVerify"));
  Verify->setChecked(settings_.verify);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("ProductionProblem"));
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Q(t(25)), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(Q(t(26)), QDialogButtonBox::RejectRole);
  QPushButton* save = buttons->addButton(Q(t(45)), QDialogButtonBox::ActionRole);
  save->setObjectName(QStringLiteral("ProductionSaveJob"));
  // An auto-default button takes over as the default while it has the focus. With this off, Enter
  // stays with the accept button.
  save->setAutoDefault(false);
  QPushButton* open = buttons->addButton(Q(t(46)), QDialogButtonBox::ActionRole);
  open->setObjectName(QStringLiteral("ProductionOpenJob"));
  open->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, [this] { SaveJob(); });
  connect(open, &QPushButton::clicked, this, [this] { OpenJob(); });
  jobDialog_.filter = "Production job|*.job";
  jobDialog_.defaultExt = "job";
  jobDialog_.initialDir = window.Core().WorkDir();
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // editingFinished comes on Enter or when the field loses the focus, so the log is not read again
  // at each key press.
  connect(LogFile, &QLineEdit::editingFinished, this, [this] { RefreshResume(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Resume);
  layout->addWidget(Verify);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  // Comes last because it needs both LogFile and Resume, and it gives Resume its text.
  RefreshResume();
}

// An empty field stands for "production.csv", and a path that does not begin with "/" is taken
// from the working directory: "a.csv" becomes the working directory plus "/a.csv".
void ProductionDialog::RefreshResume() {
  std::string path = LogFile->text().trimmed().toStdString();
  if (path.empty()) path = "production.csv";
  if (path[0] != '/') path = window_.Core().WorkDir() + "/" + path;
  try {
    lastSerial_ = LastLoggedSerial(path);
  } catch (const LogError&) {
    // A log that cannot be used counts as one without a last number: the box is hidden and no
    // error is shown.
    lastSerial_.reset();
  }
  Resume->setVisible(lastSerial_.has_value());
  // The offer starts ticked whenever a number was found. Accept also checks that the box is not
  // hidden before it uses the number.
  Resume->setChecked(lastSerial_.has_value());
  if (lastSerial_)
    Resume->setText(Q(FillText(window_.Core().ProductionText(18), {std::to_string(*lastSerial_)})));
}

bool ProductionDialog::Run() { return exec() == QDialog::Accepted; }

std::string ProductionDialog::Problem() const { return problem_->text().toStdString(); }

std::optional<ProductionSettings> ProductionDialog::Gathered() {
  // The fields are put together as the serial command's words, so that the dialog and a
  // script check a setting the same way.
  const char* orders[2] = {"be", "le"};
  // The word order is fixed: memory, address, width, format, start, step, byte order, then "retlw"
  // if chosen. Address 0x10, width 4, start 1000 and step 1 in big endian give the memory word,
  // "0x10 4", the format word and "1000 1 be".
  const std::string words =
      std::string(MemoryWord(static_cast<SerialMemory>(Memory->currentIndex()))) + " " +
      Address->text().trimmed().toStdString() + " " + std::to_string(Width->value()) + " " +
      FormatWord(static_cast<SerialFormat>(Format->currentIndex())) + " " +
      Start->text().trimmed().toStdString() + " " + Step->text().trimmed().toStdString() + " " +
      orders[Order->currentIndex() == 1 ? 1 : 0] + (Place->currentIndex() == 1 ? " retlw" : "");
  ProductionSettings settings;
  try {
    // The only step that can refuse the input. On failure the controls stay as typed and the
    // reason goes to problem_; on success an older reason is left in place, so the callers clear
    // it.
    settings.serial = ParseSerialSetting(words);
  } catch (const SerialNumberError& e) {
    problem_->setText(Q(e.what()));
    return std::nullopt;
  }
  settings.count = Count->value();
  settings.verify = Verify->isChecked();
  settings.logPath = LogFile->text().trimmed().toStdString();
  settings.listPath = ListFile->text().trimmed().toStdString();
  settings.database = Database->text().trimmed().toStdString();
  settings.series = Series->text().trimmed().toStdString();
  return settings;
}

// Repeats the constructor's mapping from settings to controls, so a change to one belongs in the
// other too. The operator field is left alone, as it is not part of the settings.
void ProductionDialog::Fill(const ProductionSettings& settings) {
  const SerialSetting& s = settings.serial;
  Memory->setCurrentIndex(static_cast<int>(s.memory));
  char address[16];
  std::snprintf(address, sizeof address, "0x%X", s.address);
  Address->setText(QString::fromLatin1(address));
  Width->setValue(s.width);
  Format->setCurrentIndex(static_cast<int>(s.format));
  Order->setCurrentIndex(s.littleEndian ? 1 : 0);
  Place->setCurrentIndex(s.place == SerialPlace::Retlw ? 1 : 0);
  Start->setText(QString::number(s.start));
  Step->setText(QString::number(s.step));
  Count->setValue(settings.count);
  LogFile->setText(Q(settings.logPath.empty() && settings.database.empty() ? "production.csv"
                                                                           : settings.logPath));
  ListFile->setText(Q(settings.listPath));
  Database->setText(Q(settings.database));
  Series->setText(Q(settings.series));
  Verify->setChecked(settings.verify);
  // Setting the text from code does not raise editingFinished, so the new log has to be looked up
  // here.
  RefreshResume();
}

// Checks the controls before asking for a file name, so a bad setting never opens the save dialog.
// The start number is saved as it stands in the field, without regard to the Resume box.
bool ProductionDialog::SaveJob() {
  const std::optional<ProductionSettings> settings = Gathered();
  if (!settings) return false;
  const std::optional<std::string> path = window_.Core().dialogs().SaveFile(jobDialog_);
  if (!path) return false;
  try {
    window_.Core().SaveProductionJob(*path, *settings);
  } catch (const std::exception& e) {
    problem_->setText(Q(e.what()));
    return false;
  }
  problem_->clear();
  return true;
}

bool ProductionDialog::OpenJob() {
  const std::optional<std::string> path = window_.Core().dialogs().OpenFile(jobDialog_);
  if (!path) return false;
  try {
    // Fill runs only once the job has been read; if reading throws, the controls keep their
    // values.
    Fill(window_.Core().OpenProductionJob(*path));
  } catch (const std::exception& e) {
    problem_->setText(Q(e.what()));
    return false;
  }
  // The job's numbers go on as the job says; continuing from the log is offered anew.
  problem_->clear();
  return true;
}

bool ProductionDialog::Accept() {
  std::optional<ProductionSettings> gathered = Gathered();
  if (!gathered) return false;
  // Continuing takes the larger of the field and the last logged number plus the step: last 1004,
  // step 1 and field 1000 start at 1005, while a field of 2000 stays. Numbers too near the 64-bit
  // limit are left out, since the sum would wrap round to a small one. The test is isHidden, not
  // isVisible, because the latter is also false while the dialog itself is not shown.
  ProductionSettings settings = *gathered;
  // Continuing from the log: the sequence goes on after its last number.
  if (!Resume->isHidden() && Resume->isChecked() && lastSerial_ &&
      *lastSerial_ < UINT64_MAX - settings.serial.step)
    settings.serial.start = std::max(settings.serial.start, *lastSerial_ + settings.serial.step);
  // Reached only after the checks passed, so a refused Accept changes neither the operator name
  // nor settings_.
  window_.Core().SetOperatorName(Operator->text().trimmed().toStdString());
  settings_ = settings;
  problem_->clear();
  accept();
  return true;
}

// The parent owns the label, which stays empty until ShowProductionCounts is called.
QLabel* NewProductionCounts(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("ProductionCounts"));
  label->setContentsMargins(6, 0, 6, 0);
  return label;
}

// Without progress to show the label is emptied, which also removes the counts of an earlier run.
// The values go in as good, failed, last serial number, and the text's places must follow that
// order.
void ShowProductionCounts(QLabel& label, const AppCore& core) {
  const ProductionProgress& p = core.ProductionSoFar();
  label.setText(p.any ? Q(FillText(core.ProductionText(39),
                                   {std::to_string(p.good), std::to_string(p.failed),
                                    std::to_string(p.lastSerial)}))
                      : QString());
}

}  // namespace veldrix
