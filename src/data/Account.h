#pragma once
// Who is logged in: the session user and the small account records around it.
#include <boost/json/value.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataTypes.h"
#include "data/Json.h"

namespace Velto::Data {

class User {
public:
    using Clock = std::chrono::system_clock;

    std::string ID;                      // "userId"
    std::string Email;                   // set by the login operation
    AccountType Type = AccountType::TENANT;  // set by the central manager after login
    bool AcceptedTerms = false;          // "user" -> "termsAccepted"
    std::string Token;                   // "id", sent with every later request
    Clock::time_point TokenCreationDate{};
    std::chrono::duration<double> TokenTTL{0.0};

    // TokenCreationDate + TokenTTL, computed on first read and cached; a cached zero
    // date-time is computed again.
    Clock::time_point TokenExpiryDate();

    // The login response body. Fails on text that is not a JSON object.
    static ParseResult<User> Parse(std::string_view text);
    // "userId", "id", "created" ("MM/dd/yyyy HH:mm:ss", UTC) and "ttl" (seconds as text).
    std::string ToJSONString() const;

private:
    Clock::time_point expiry_{};
};

class AccountInfo {
public:
    std::string Name;
    std::string Email;
    static AccountInfo Parse(const boost::json::value& token);
};

// Placeholders: Parse reads nothing and gives the defaults.
class Person {
public:
    std::string Name;
    std::string Email;
    std::string PhoneNumber;
    static Person Parse(std::string_view text);
};

class Organization {
public:
    std::string Name;
    static Organization Parse(std::string_view text);
};

class Address {
public:
    std::string Street;
    std::optional<std::string> HouseNumber = std::string("0");
    std::string City;
    std::string ZipCode;
    std::string Country;

    // "street number\nzip, city\ncountry"
    std::string AddressString() const;
    // "street number"; an absent house number becomes (and stays) the empty text.
    std::string ShortAddressString();
    // A stand-alone address object: "address", "houseNumber", "city", "zipcode", "country".
    static ParseResult<Address> Parse(std::string_view text);
};


}  // namespace Velto::Data
