/*
 * Reads the session user, account info and addresses from JSON and formats them as text. The text
 * parsers share one pattern: parse into scratch storage, return a failure with its message when
 * that does not work, then copy the members into a record that owns its texts.
 */
#include "data/Account.h"

#include <ctime>

#include "platform/Log.h"

namespace Velto::Data {
namespace bj = boost::json;
using Json::ParseObjectText;

User::Clock::time_point User::TokenExpiryDate() {
    // The zero time point marks "not computed yet". Set TokenCreationDate and TokenTTL before the
    // first read, because later changes do not reach the cached value. Created at 10:00 with a TTL
    // of 3600 gives 11:00.
    if (expiry_ == Clock::time_point{})
        expiry_ = TokenCreationDate + std::chrono::duration_cast<Clock::duration>(TokenTTL);
    return expiry_;
}

ParseResult<User> User::Parse(std::string_view text) {
    std::string error;
    // Declared before json because the parsed values live in it and must be destroyed first.
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = ParseObjectText(text, "User.Parse", error, &scratch);
    if (!json) return ParseResult<User>::Failure(error);
    User user;
    user.ID = Json::StringOr(Json::Member(*json, "userId"));
    user.Token = Json::StringOr(Json::Member(*json, "id"));
    // Without a readable flag AcceptedTerms keeps its default, false.
    if (auto accepted = Json::Bool(Json::Member(Json::Member(*json, "user"), "termsAccepted")))
        user.AcceptedTerms = *accepted;
    return ParseResult<User>::Success(std::move(user));
}

// Uses the same "userId" and "id" keys as Parse; Email, Type and AcceptedTerms are not written.
std::string User::ToJSONString() const {
    std::time_t seconds = Clock::to_time_t(TokenCreationDate);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The format gives 19 characters for a four-digit year, plus the terminator.
    char created[32];
    std::strftime(created, sizeof created, "%m/%d/%Y %H:%M:%S", &parts);
    bj::object o;
    o["userId"] = ID;
    o["id"] = Token;
    o["created"] = created;
    o["ttl"] = Json::FormatDouble(TokenTTL.count());
    return Json::WriteCompact(o);
}

AccountInfo AccountInfo::Parse(const bj::value& token) {
    AccountInfo info;
    info.Name = Json::StringOr(Json::Member(token, "name"));
    info.Email = Json::StringOr(Json::Member(token, "email"));
    return info;
}

Person Person::Parse(std::string_view) { return Person(); }
Organization Organization::Parse(std::string_view) { return Organization(); }

std::string Address::AddressString() const {
    // An absent house number leaves the space after the street in place; the record itself is not
    // changed.
    return Street + " " + HouseNumber.value_or("") + "\n" + ZipCode + ", " + City + "\n" + Country;
}

std::string Address::ShortAddressString() {
    if (!HouseNumber) HouseNumber.emplace();
    return Street + " " + *HouseNumber;
}

ParseResult<Address> Address::Parse(std::string_view text) {
    std::string error;
    bj::monotonic_resource scratch(Json::ScratchSize(text));
    auto json = ParseObjectText(text, "Address.Parse", error, &scratch);
    if (!json) return ParseResult<Address>::Failure(error);
    Address a;
    a.Street = Json::StringOr(Json::Member(*json, "address"));
    // Replaces the default "0" even when the member is missing, so an absent number stays distinct
    // from a given one.
    a.HouseNumber = Json::String(Json::Member(*json, "houseNumber"));
    a.City = Json::StringOr(Json::Member(*json, "city"));
    a.ZipCode = Json::StringOr(Json::Member(*json, "zipcode"));
    a.Country = Json::StringOr(Json::Member(*json, "country"));
    return ParseResult<Address>::Success(std::move(a));
}


}  // namespace Velto::Data
