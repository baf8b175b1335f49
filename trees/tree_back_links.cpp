#include "trees/tree_back_links.h"

#include "trees/tree_line.h"

namespace stirpex::trees {

void TreeBackLinks::addBack(const std::string& source, const std::string& target, int16_t kind) {
  if (source.empty() || target.empty()) return;  // a record without a key has no link back
  std::vector<Link>& back = links_[target];
  for (const Link& link : back)
    if (link.target == source) return;
  back.push_back({source, reverseLinkKind(kind)});
  ++count_;
}

const std::vector<TreeBackLinks::Link>* TreeBackLinks::of(const std::string& key) const {
  auto found = links_.find(key);
  return found == links_.end() ? nullptr : &found->second;
}

int16_t reverseLinkKind(int16_t kind) {
  switch (kind) {
    case TREE_LINK_HUSB:
    case TREE_LINK_WIFE: return TREE_LINK_FAMS;
    case TREE_LINK_CHIL: return TREE_LINK_FAMC;
    case TREE_LINK_FAMS: return TREE_LINK_HUSB;
    case TREE_LINK_FAMC: return TREE_LINK_CHIL;
    default: return kind;
  }
}

}  // namespace stirpex::trees
