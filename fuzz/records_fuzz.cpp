// Arbitrary bytes into the configuration, location and product parsers (and the question
// list), then the save bodies of whatever parsed: nothing may crash, leak or hit UB.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/Configuration.h"
#include "data/Json.h"
#include "data/Location.h"
#include "data/Product.h"
#include "data/Questions.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once, on the first input and before any parser, so the log level
    // is not set again for later inputs.
    static const bool quiet = [] {
        Platform::Log::SetLevel(Platform::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // The same text goes to each of the four parsers in turn. A parser that refuses it does not
    // keep the others from running, and each result is freed at the end of its own if.
    if (auto config = Velto::Data::ConfigurationData::Parse(text); config.Ok()) {
        if (auto body = config->ToJson(false)) (void)Velto::Data::Json::WriteCompact(*body);
        for (const auto& design : config->Designs) {
            for (const auto& entry : design->ProductList) (void)entry.GetUniqueID();
            for (const auto& saved : design->StructuralProducts) (void)saved.ToJson();
        }
    }
    if (auto location = Velto::Data::Location::Parse(text); location.Ok()) {
        for (const auto& area : location->SubAreas) (void)area.DisplayName();
    }
    if (auto product = Velto::Data::ProductData::Parse(text); product.Ok()) {
        for (const auto& group : product->VariationGroups()) {
            (void)Velto::Data::Json::WriteCompact(Velto::Data::VariationGroup::ToJson(*group));
            (void)Velto::Data::Json::WriteCompact(group->ToLimitationJson());
            // Comes after the two bodies, so that those are written from the group as it was
            // parsed.
            group->TrySetCurrentVariation("");
        }
        for (const auto& connector : product->Connectors) (void)connector.ToJson();
    }
    if (auto questions = Velto::Data::TextualQuestionsData::Parse(text); questions.Ok())
        (void)Velto::Data::TextualQuestionsData::WriteAnswersBody(*questions);
    // libFuzzer expects 0 from an ordinary run; a finding shows as a crash or a sanitizer report
    // instead.
    return 0;
}
