/*
 * Reads users, addresses and the small account records from backend JSON and checks how a user's
 * token data is timed and written out. User and Address give a result that has to pass Ok() before
 * it is dereferenced, while AccountInfo, Person and Organization come back as plain values. The
 * expiry check depends on call order, because the first non-zero expiry date stays in the user.
 */
#include "data/Account.h"

#include "DataTestSupport.h"

using namespace Velto::Data;

TEST(UserParse, LoginResponseGivesIdTokenAndTerms) {
    // The login body's "id" is the token and "userId" is the user's id, so the two must not be
    // swapped.
    auto user = User::Parse(R"({"id":"tok-123","userId":"u-9","ttl":1209600,"user":{"termsAccepted":true}})");
    ASSERT_TRUE(user.Ok());
    EXPECT_EQ(user->ID, "u-9");
    EXPECT_EQ(user->Token, "tok-123");
    EXPECT_TRUE(user->AcceptedTerms);
    EXPECT_TRUE(user->Email.empty());

    auto noUser = User::Parse(R"({"id":"t","userId":"u"})");
    ASSERT_TRUE(noUser.Ok());
    EXPECT_FALSE(noUser->AcceptedTerms);
    auto noTerms = User::Parse(R"({"id":"t","user":{}})");
    ASSERT_TRUE(noTerms.Ok());
    EXPECT_FALSE(noTerms->AcceptedTerms);
    EXPECT_FALSE(User::Parse("[]").Ok());
    EXPECT_FALSE(User::Parse("").Ok());
}

TEST(UserToken, ExpiryIsCreationPlusLifetimeAndRecomputedWhileZero) {
    User user;
    EXPECT_EQ(user.TokenExpiryDate(), User::Clock::time_point{});  // still zero: computed again later
    user.TokenCreationDate = User::Clock::from_time_t(1'700'000'000);
    user.TokenTTL = std::chrono::hours(1);
    EXPECT_EQ(User::Clock::to_time_t(user.TokenExpiryDate()), 1'700'003'600);
    // The call above stored 1'700'000'000 + 3600, so doubling the lifetime does not move the
    // expiry to 1'700'007'200.
    user.TokenTTL = std::chrono::hours(2);
    EXPECT_EQ(User::Clock::to_time_t(user.TokenExpiryDate()), 1'700'003'600);  // cached
}

TEST(UserToken, ToJsonStringWritesIdTokenCreatedAndTtl) {
    User user;
    user.ID = "u-9";
    user.Token = "tok";
    user.TokenCreationDate = User::Clock::from_time_t(1'700'000'000);  // 2023-11-14 22:13:20 UTC
    user.TokenTTL = std::chrono::duration<double>(1209600.5);
    EXPECT_EQ(user.ToJSONString(), R"({"userId":"u-9","id":"tok","created":"11/14/2023 22:13:20","ttl":"1209600.5"})");
}

TEST(AddressText, FormsOfTheAddress) {
    Address address;
    EXPECT_EQ(address.HouseNumber, "0");
    address.Street = "Dorpsstraat";
    address.HouseNumber = "12a";
    address.ZipCode = "1234AB";
    address.City = "Utrecht";
    address.Country = "Nederland";
    EXPECT_EQ(address.AddressString(), "Dorpsstraat 12a\n1234AB, Utrecht\nNederland");
    EXPECT_EQ(address.ShortAddressString(), "Dorpsstraat 12a");

    // Both spellings of the zip code are given: the lowercase "zipcode" is read and the "x"
    // ignored.
    auto parsed = Address::Parse(
        R"({"address":"Kerkweg","houseNumber":"3","city":"Zeist","zipcode":"3700AA","zipCode":"x","country":"NL"})");
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed->AddressString(), "Kerkweg 3\n3700AA, Zeist\nNL");
}

TEST(AccountRecords, SmallRecordsReadTheirMembersOrNothing) {
    auto info = AccountInfo::Parse(boost::json::parse(R"({"name":"Jan","email":"jan@example.nl"})"));
    EXPECT_EQ(info.Name, "Jan");
    EXPECT_EQ(info.Email, "jan@example.nl");
    // Person and Organization leave the name empty even when the JSON holds one.
    Person person = Person::Parse(R"({"name":"Piet"})");
    EXPECT_TRUE(person.Name.empty());
    EXPECT_TRUE(Organization::Parse(R"({"name":"Bouw BV"})").Name.empty());
}
