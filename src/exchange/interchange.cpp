#include "exchange/interchange.h"

namespace ravelto::exchange {

QString cloudBaseUrl()
{
    return QStringLiteral(RAVELTO_CLOUD_BASE_URL);
}

} // namespace ravelto::exchange
