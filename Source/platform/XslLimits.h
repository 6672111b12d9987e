// Bounds on a transform by a template from a template folder: template nesting, the engine's
// instruction and XPath operation budgets, and a budget of created nodes. A runaway template
// (endless recursion, nested loops over every node, copies of the whole source in a loop) is
// stopped with the name of the limit instead of hanging or filling memory.
//
// Budgets grow with the source document: a per-byte figure plus a floor. The numbers live in
// one place (XslLimitFigures); tests may lower them.
//
// What the budgets cannot stop: one string grown inside a single expression (concat of itself,
// str:padding); the engine caps such a string near 2 GB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct _xsltTransformContext;

struct XslLimitFigures {
    int maxTemplateDepth = 1000;
    uint64_t instructionsPerByte = 4;
    uint64_t instructionFloor = 10'000'000;
    uint64_t xpathOpsPerByte = 20;
    uint64_t xpathOpFloor = 10'000'000;
    // Created nodes: one per nodeBytes bytes of source.
    uint64_t nodeBytes = 8;
    uint64_t nodeFloor = 1'000'000;
};

// The figures every bounded transform uses (tests may change them; no thread may be
// transforming then).
XslLimitFigures& TemplateLimitFigures();

// The budgets of one transform, as applied.
struct XslBudgets {
    int maxTemplateDepth = 0;
    uint64_t instructions = 0;
    uint64_t xpathOps = 0;
    uint64_t nodes = 0;
};
XslBudgets ComputeXslBudgets(const XslLimitFigures& figures, size_t sourceBytes);

// The share of each budget (per cent) the calling thread's last bounded transform used.
struct XslBudgetUse {
    double instructions = 0;
    double xpathOps = 0;
    double nodes = 0;
};
XslBudgetUse LastXslBudgetUse();

// Puts the budgets on the context and counts the nodes the calling thread creates until it is
// destroyed, which restores the thread's previous node callback on every way out. Past a budget
// the context's state becomes stopped.
class XslLimitScope {
public:
    XslLimitScope(_xsltTransformContext* context, const XslBudgets& budgets);
    ~XslLimitScope();
    XslLimitScope(const XslLimitScope&) = delete;
    XslLimitScope& operator=(const XslLimitScope&) = delete;

    // After the transform: the limit that stopped it ("" for none); engineMessages are the
    // engine's messages of the transform (its recursion guard speaks only through them).
    const char* StoppedBy(std::string_view engineMessages) const;
private:
    _xsltTransformContext* m_context;
    XslBudgets m_budgets;
    void* m_previousCallback;
    XslLimitScope* m_previousScope;
    uint64_t m_nodes = 0;
    bool m_nodeBudgetHit = false;

    static void OnNode(struct _xmlNode* node);
};
