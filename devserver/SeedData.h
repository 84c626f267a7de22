#pragma once
// What the project seed (Seed.cpp) needs to know of the catalogue seed (SeedCatalogue.cpp): the
// variation choices a product starts with and the limitation entries of a design.
#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Devserver::SeedData {

// The product's variation choices as a placed product stores them: the first choice of every group.
boost::json::array DefaultVariations(std::string_view productId);
// As DefaultVariations, but the group named `groupName` chooses `choiceName`.
boost::json::array VariationsWith(std::string_view productId, std::string_view groupName, std::string_view choiceName);
// The limitation form for every group of the given products: all choices enabled at their extra
// price, except those in `disabled` ("group/choice").
boost::json::array Limitations(const std::vector<std::string>& productIds, const std::vector<std::string>& disabled = {});
// Number of products in the seeded catalogue (published and test products).
size_t ProductCount();

}  // namespace Devserver::SeedData
