#pragma once

#include <QString>
#include <functional>

// A model text with a change reaction. Setting a different text assigns it and
// runs the reaction at once, nested inside the write; setting the text it
// already holds runs nothing. Views mirror it into widgets and pass user edits
// to set(), so the model's exact text is always the truth.
class TextField
{
public:
    using Reaction = std::function<void()>;

    TextField() = default;
    explicit TextField(Reaction reaction) : m_reaction(std::move(reaction)) {}

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Returns true when the text changed (and so the reaction ran).
    bool set(const QString &text);

    void setReaction(Reaction reaction) { m_reaction = std::move(reaction); }
    // Observers run after the reaction; views use one to refresh.
    void setObserver(Reaction observer) { m_observer = std::move(observer); }

private:
    QString m_text;
    Reaction m_reaction;
    Reaction m_observer;
};
