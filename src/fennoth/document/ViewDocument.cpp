#include "fennoth/document/ViewDocument.h"

#include <system_error>

void ViewDocument::onFileDropped(const std::filesystem::path& dropped) {
    std::error_code error;
    if (openRequest != nullptr && std::filesystem::exists(dropped, error)) {
        *openRequest = dropped;
    }
}
