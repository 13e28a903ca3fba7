#pragma once
// Opens the help file at a named topic or a numeric context. The help file is HTML; a topic is
// the anchor of that name (<a name="Cont">), context n the anchor "context" + n (context1).
#include <string>

namespace veldrix {

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  virtual void ShowTopic(const std::string& helpFile, const std::string& topic) = 0;
  virtual void ShowContext(const std::string& helpFile, int context) = 0;
};

}  // namespace veldrix
