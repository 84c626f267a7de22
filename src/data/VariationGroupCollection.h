#pragma once
// The product editor's grouping of its connectors per variation group, with a display
// colour per group. Connector is the editor's connector component; the collection holds
// pointers and owns none. Groups keep the order in which they were added.
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

#include "data/Json.h"
#include "platform/Log.h"
#include "platform/Math.h"

struct SearchData {
    std::string Group;
    int VariationIndex = -1;
};

template <class Connector>
class VariationGroupCollection {
public:
    // The list of a group; asking for an unknown group is a bug in the editor.
    std::vector<Connector*>& operator[](const std::string& key) {
        auto it = lists_.find(key);
        if (it == lists_.end()) {
            Platform::Log::Error("VariationGroupCollection[]: unknown group " + key);
            static std::vector<Connector*> none;
            none.clear();
            return none;
        }
        return it->second;
    }

    void Add(const std::string& key, std::vector<Connector*> connectors) {
        if (!lists_.count(key)) order_.push_back(key);
        lists_[key] = std::move(connectors);
        if (!colors_.count(key)) colors_[key] = RandomColor();
    }

    // A new key gets an empty list and a random colour; a known key is left as it is.
    void AddEntry(const std::string& key) {
        if (lists_.count(key)) return;
        order_.push_back(key);
        lists_[key];
        colors_[key] = RandomColor();
    }

    // Removes the connector from the first list (in group order) that holds it.
    bool Remove(Connector* connector) {
        for (const auto& key : order_) {
            auto& list = lists_[key];
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == connector) {
                    list.erase(it);
                    return true;
                }
            }
        }
        return false;
    }

    SearchData GetIndexOf(Connector* connector) const {
        for (const auto& key : order_) {
            const auto& list = lists_.at(key);
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == connector) return SearchData{key, static_cast<int>(i)};
        }
        return SearchData{};
    }

    // {"<group>": "<index>"} for the connector, or {"": "-1"} when no group holds it.
    std::string GetJsonIndexObjectOf(Connector* connector) const {
        SearchData found = GetIndexOf(connector);
        boost::json::object o;
        o[found.Group] = std::to_string(found.VariationIndex);
        return Velto::Data::Json::WriteCompact(o);
    }

    const std::vector<std::string>& GetGroups() const { return order_; }
    Platform::Color GetEntryColor(const std::string& key) const {
        auto it = colors_.find(key);
        return it == colors_.end() ? Platform::Color::White() : it->second;
    }

private:
    // A colour of random hue, saturation and value.
    Platform::Color RandomColor() {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        float h = unit(random_) * 6.0f, s = unit(random_), v = unit(random_);
        int sector = static_cast<int>(h) % 6;
        float f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        switch (sector) {
            case 0: return {v, t, p};
            case 1: return {q, v, p};
            case 2: return {p, v, t};
            case 3: return {p, q, v};
            case 4: return {t, p, v};
            default: return {v, p, q};
        }
    }

    std::map<std::string, std::vector<Connector*>> lists_;
    std::map<std::string, Platform::Color> colors_;
    std::vector<std::string> order_;
    std::mt19937 random_{std::random_device{}()};
};
