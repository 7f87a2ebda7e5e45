#include "Accessibility.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace e2e {

namespace {

// Run as itself: its first line names Debian's python3, the one that has pyatspi, whatever
// other python3 comes first on PATH.
const QString kTool = QStringLiteral(QUADDLE_ACCESSIBLE_TREE);

AccessibleNode nodeFrom(const QJsonObject& json) {
    AccessibleNode node;
    node.role = json.value(QStringLiteral("role")).toString();
    node.name = json.value(QStringLiteral("name")).toString();
    node.description = json.value(QStringLiteral("description")).toString();
    for (const QJsonValue state : json.value(QStringLiteral("states")).toArray()) {
        node.states.append(state.toString());
    }
    for (const QJsonValue action : json.value(QStringLiteral("actions")).toArray()) {
        node.actions.push_back({action.toObject().value(QStringLiteral("name")).toString(),
                                action.toObject().value(QStringLiteral("keys")).toString()});
    }
    for (const QJsonValue child : json.value(QStringLiteral("children")).toArray()) {
        node.children.push_back(nodeFrom(child.toObject()));
    }
    return node;
}

}  // namespace

bool AccessibleNode::hasAction(const QString& action) const {
    for (const AccessibleAction& a : actions) {
        if (a.name.compare(action, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

const AccessibleNode* AccessibleNode::find(
    const std::function<bool(const AccessibleNode&)>& matches) const {
    if (matches(*this)) {
        return this;
    }
    for (const AccessibleNode& child : children) {
        if (const AccessibleNode* found = child.find(matches)) {
            return found;
        }
    }
    return nullptr;
}

QString AccessibleNode::describe(int depth) const {
    QStringList actionNames;
    for (const AccessibleAction& a : actions) {
        actionNames.append(a.keys.isEmpty() ? a.name : a.name + QLatin1Char(' ') + a.keys);
    }
    QString text = QString(depth * 2, QLatin1Char(' ')) + role + QStringLiteral(" \"") + name +
                   QStringLiteral("\" \"") + description + QStringLiteral("\" [") +
                   states.join(QLatin1Char(' ')) + QStringLiteral("] {") +
                   actionNames.join(QStringLiteral(", ")) + QStringLiteral("}\n");
    for (const AccessibleNode& child : children) {
        text += child.describe(depth + 1);
    }
    return text;
}

std::function<bool(const AccessibleNode&)> roleAndName(const QString& role, const QString& name) {
    return
        [role, name](const AccessibleNode& node) { return node.role == role && node.name == name; };
}

void AccessibleProgramTest::SetUp() {
    const ToolResult r = runTool(kTool, {QStringLiteral("enable")}, programEnvironment(), 60s);
    ASSERT_TRUE(r.ok()) << "accessibility could not be turned on: " << r.describe().toStdString();
}

std::optional<std::vector<AccessibleNode>> AccessibleProgramTest::accessibleWindows() {
    if (program() == nullptr) {
        return std::nullopt;
    }
    const ToolResult r = runTool(kTool, {QStringLiteral("tree"), QString::number(program()->pid())},
                                 programEnvironment());
    if (!r.ok()) {
        return std::nullopt;
    }
    std::vector<AccessibleNode> windows;
    for (const QJsonValue window : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        windows.push_back(nodeFrom(window.toObject()));
    }
    return windows;
}

std::optional<AccessibleNode> AccessibleProgramTest::waitForAccessibleWindow(const QString& name,
                                                                             Millis timeout) {
    std::optional<AccessibleNode> found;
    waitUntil(
        [&] {
            if (const auto windows = accessibleWindows()) {
                for (const AccessibleNode& window : *windows) {
                    if (window.name == name) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout, 200ms);
    return found;
}

std::unique_ptr<AccessibleEvents> AccessibleProgramTest::listenToEvents() {
    if (program() == nullptr) {
        return nullptr;
    }
    auto events = std::make_unique<AccessibleEvents>();
    events->listener_ = std::make_unique<ChildProcess>(
        kTool, QStringList{QStringLiteral("watch"), QString::number(program()->pid())},
        programEnvironment());
    const bool ready = waitUntil(
        [&] { return events->listener_->standardOutput().contains(QStringLiteral("\"ready\"")); },
        30s);
    if (!ready) {
        ADD_FAILURE() << "the event listener did not start: "
                      << events->listener_->standardError().toStdString();
        return nullptr;
    }
    return events;
}

std::vector<AccessibleEvents::Event> AccessibleEvents::heard() const {
    std::vector<Event> events;
    for (const QString& line :
         listener_->standardOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject json = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = json.value(QStringLiteral("type")).toString();
        if (type.isEmpty() || type == QStringLiteral("ready")) {
            continue;
        }
        events.push_back({type, json.value(QStringLiteral("detail")).toInt(),
                          nodeFrom(json.value(QStringLiteral("source")).toObject())});
    }
    return events;
}

std::optional<AccessibleEvents::Event> AccessibleEvents::waitFor(
    const std::function<bool(const Event&)>& matches, std::size_t from, Millis timeout) const {
    std::optional<Event> found;
    waitUntil(
        [&] {
            const std::vector<Event> events = heard();
            for (std::size_t i = from; i < events.size(); ++i) {
                if (matches(events[i])) {
                    found = events[i];
                    return true;
                }
            }
            return false;
        },
        timeout, 100ms);
    return found;
}

}  // namespace e2e
