// Transform budgets over libxslt's context limits and libxml2's per-thread node callback.
#include "platform/XslLimits.h"

#include <algorithm>
#include <mutex>
#include <libxml/globals.h>
#include <libxml/xpath.h>
#include <libxslt/xsltInternals.h>

namespace {

thread_local XslLimitScope* t_scope = nullptr;
thread_local XslBudgetUse t_lastUse;

double Share(uint64_t used, uint64_t budget)
{
    return budget == 0 ? 0.0 : 100.0 * static_cast<double>(used) / static_cast<double>(budget);
}

} // namespace

XslLimitFigures& TemplateLimitFigures()
{
    static XslLimitFigures figures;
    return figures;
}

XslBudgets ComputeXslBudgets(const XslLimitFigures& figures, size_t sourceBytes)
{
    XslBudgets budgets;
    budgets.maxTemplateDepth = figures.maxTemplateDepth;
    budgets.instructions = std::max(figures.instructionFloor, figures.instructionsPerByte * sourceBytes);
    budgets.xpathOps = std::max(figures.xpathOpFloor, figures.xpathOpsPerByte * sourceBytes);
    budgets.nodes = std::max(figures.nodeFloor, figures.nodeBytes == 0 ? 0 : sourceBytes / figures.nodeBytes);
    return budgets;
}

XslLimitScope::XslLimitScope(_xsltTransformContext* context, const XslBudgets& budgets)
    : m_context(context), m_budgets(budgets), m_previousScope(t_scope)
{
    context->maxTemplateDepth = budgets.maxTemplateDepth;
    context->opLimit = budgets.instructions;
    context->opCount = 0;
    if (context->xpathCtxt != nullptr) {
        context->xpathCtxt->opLimit = budgets.xpathOps;
        context->xpathCtxt->opCount = 0;
    }
    t_scope = this;
    // The engine calls node callbacks only once the process-wide switch is on, which
    // xmlRegisterNodeDefault turns on (setting the default that new threads start with, put
    // back at once; done once, before any callback of ours exists). Other threads then pay a look-up of their own, empty callback a node.
    static std::once_flag s_switchOn;
    std::call_once(s_switchOn, [] { xmlRegisterNodeDefault(xmlRegisterNodeDefault(nullptr)); });
    // The calling thread's own callback: the macro names the thread's slot (the main thread's
    // is the default itself).
    m_previousCallback = reinterpret_cast<void*>(xmlRegisterNodeDefaultValue);
    xmlRegisterNodeDefaultValue = &XslLimitScope::OnNode;
}

XslBudgetUse LastXslBudgetUse()
{
    return t_lastUse;
}

XslLimitScope::~XslLimitScope()
{
    t_lastUse.instructions = Share(m_context->opCount, m_budgets.instructions);
    t_lastUse.xpathOps =
        m_context->xpathCtxt != nullptr ? Share(m_context->xpathCtxt->opCount, m_budgets.xpathOps) : 0.0;
    t_lastUse.nodes = Share(m_nodes, m_budgets.nodes);
    xmlRegisterNodeDefaultValue = reinterpret_cast<xmlRegisterNodeFunc>(m_previousCallback);
    t_scope = m_previousScope;
}

void XslLimitScope::OnNode(xmlNodePtr /*node*/)
{
    XslLimitScope* scope = t_scope;
    if (scope == nullptr)
        return;
    if (++scope->m_nodes > scope->m_budgets.nodes && !scope->m_nodeBudgetHit) {
        scope->m_nodeBudgetHit = true;
        scope->m_context->state = XSLT_STATE_STOPPED;
    }
}

const char* XslLimitScope::StoppedBy(std::string_view engineMessages) const
{
    if (m_nodeBudgetHit)
        return "the budget of created nodes was used up";
    if (m_context->opLimit != 0 && m_context->opCount >= m_context->opLimit)
        return "the instruction budget was used up";
    if (m_context->xpathCtxt != nullptr && m_context->xpathCtxt->opLimit != 0 &&
        m_context->xpathCtxt->opCount >= m_context->xpathCtxt->opLimit)
        return "the XPath operation budget was used up";
    if (engineMessages.find("infinite template recursion") != std::string_view::npos)
        return "templates nested too deeply";
    return "";
}
