#pragma once

#include <QByteArrayView>
#include <QUtf8StringView>

namespace qm {

// The bytes of a UTF-8 view: parsed fields are compared and searched as bytes.
inline QByteArrayView bytes_of(QUtf8StringView s) noexcept
{
    return QByteArrayView(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace qm
