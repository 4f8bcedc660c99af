#pragma once

#include <string>
#include <vector>

namespace hoistwarden::platform {

// The pointer array an exec call takes: one pointer per text, then a null pointer. Built before a fork,
// so the child allocates nothing; the texts must outlive it.
inline std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace hoistwarden::platform
