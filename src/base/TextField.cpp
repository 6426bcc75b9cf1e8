#include "TextField.h"

bool TextField::set(const QString &text)
{
    // A null and an empty QString are the same text here.
    if (m_text.size() == text.size() && m_text == text)
        return false;
    m_text = text.isNull() ? QString(QLatin1String("")) : text;
    if (m_reaction)
        m_reaction();
    if (m_observer)
        m_observer();
    return true;
}
