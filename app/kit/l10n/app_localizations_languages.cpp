#include "kit/l10n/app_localizations_languages.h"

namespace glowmere {

// Each message's English text in the English catalogue and its French text in the French one.
#define APP_MESSAGE(member, parameters, english, french) \
  QString AppLocalizationsEn::member parameters const {  \
    return QString(english);                             \
  }                                                      \
  QString AppLocalizationsFr::member parameters const {  \
    return QString(french);                              \
  }
#include "kit/l10n/app_messages.def"
#undef APP_MESSAGE

}  // namespace glowmere
