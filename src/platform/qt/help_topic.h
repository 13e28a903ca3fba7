#pragma once
// The help section a dialog opens on F1: the anchor of the help file (<a name="production">),
// kept on the dialog window itself, so that the main window's key filter finds it for any
// widget inside that dialog, whoever created it.
#include <QVariant>
#include <QWidget>
#include <string>

namespace veldrix {

inline constexpr const char* kHelpTopicProperty = "veldrixHelpTopic";

inline void SetHelpTopic(QWidget* dialog, const char* topic) {
  dialog->setProperty(kHelpTopicProperty, QString::fromLatin1(topic));
}

// The topic of the window that widget is in; empty when that window names none.
inline std::string HelpTopicOf(const QWidget* widget) {
  const QWidget* window = widget ? widget->window() : nullptr;
  return window ? window->property(kHelpTopicProperty).toString().toStdString() : std::string();
}

}  // namespace veldrix
