// The interface language of a program; chooses which of a bilingual pair of texts is shown.
#pragma once

namespace quorvane {

enum class Language { English, Arabic };

}  // namespace quorvane
