/*
 * Reads a text asset and parses it into a product record; each failure is logged with the file
 * name, and a parse failure also carries the parser's message.
 */
#include "catalogue/ProductRepo.h"

#include "platform/Log.h"
#include "platform/Storage.h"

namespace Velto {

std::optional<Data::ProductData> ProductRepo::GetProductData() const {
    auto text = Platform::Storage::ReadAsset(fileName);
    if (!text) {
        Platform::Log::Warning("[ProductRepo.GetProductData] no resource " + fileName);
        return std::nullopt;
    }
    auto product = Data::ProductData::Parse(*text);
    if (!product) {
        Platform::Log::Warning("[ProductRepo.GetProductData] " + fileName + ": " + product.Error());
        return std::nullopt;
    }
    return std::move(product).Value();
}

}  // namespace Velto
