// Access to the embedded seed CSV texts.
#include "seed_data.h"

namespace quorvane {
namespace seed_detail {
QByteArray table_01Csv();
QByteArray list_namesCsv();
QByteArray listsCsv();
}  // namespace seed_detail

QByteArray seedTable01Csv() {
    return seed_detail::table_01Csv();
}
QByteArray seedListNamesCsv() {
    return seed_detail::list_namesCsv();
}
QByteArray seedListsCsv() {
    return seed_detail::listsCsv();
}

}  // namespace quorvane
