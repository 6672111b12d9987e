// The model's view of the map-tree nodes that the maps build over the web, each site and each
// page. The maps derive their node classes from these; the model owns the nodes, stores them
// with the document and tells them what changes.
#pragma once

#include <memory>

#include "foundation/PersistentClass.h"

class CLink;
class CPage;
class CSite;

class CPageTreeNode : public CPersistentObj {
public:
    // An outgoing link of the node's page is about to leave the model.
    virtual void OnLinkRemoved(CLink& link) = 0;
};

class CSiteTreeNode : public CPersistentObj {
public:
    // The node for a page of this site; null when the page gets none.
    virtual std::unique_ptr<CPageTreeNode> MakePageNode(CPage& page) = 0;
};

class CWebTreeNode : public CPersistentObj {
public:
    // The node of a site, owned by the site once it is given to it.
    virtual std::unique_ptr<CSiteTreeNode> MakeSiteNode(CSite& site) = 0;
    // Brings the tree up to date with the model: 0 after a new root, 1 after an update.
    virtual void Refresh(int mode) = 0;
};
