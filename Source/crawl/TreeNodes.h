// The model's view of the map-tree nodes that the maps build over the web, each site and each
// page. The maps derive their node classes from these; the model owns the nodes, stores them
// with the document and tells them what changes.
#pragma once

#include <memory>

#include "foundation/PersistentClass.h"

class CLink;
class CPage;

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

class CWebTreeNode : public CPersistentObj {};
