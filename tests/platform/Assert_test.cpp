/*
 * Checks that a failed TRALVO_ASSERT throws an AssertionFailure whose text is the qualified name
 * of the enclosing function followed by the given message. The small Velto classes supply the
 * awkward kinds of function: a member, a static template, a lambda inside a member and an
 * operator(). Message() turns the outcome of a callable into a string, and the last test feeds
 * signature strings straight to FunctionName().
 */
#include "platform/Assert.h"

#include <gtest/gtest.h>

namespace Velto {
class Product {};
class ProductController {
public:
    void Remove(Product* product) { TRALVO_ASSERT(product != nullptr, "product not in room"); }
    template <class T>
    static T* Find(T* p) {
        TRALVO_ASSERT(p, "nothing to find");
        return p;
    }
    void Later() {
        auto check = [] { TRALVO_ASSERT(false, "inside a lambda"); };
        check();
    }
    bool operator()(int) const {
        TRALVO_ASSERT(false, "called");
        return true;
    }
};
}  // namespace Velto

namespace {

// Only AssertionFailure is caught, so an exception of another type escapes and fails the test. The
// fixed text marks a normal return.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const Platform::AssertionFailure& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(Assert, MessageNamesTheFunction) {
    Velto::ProductController c;
    Velto::Product p;
    EXPECT_EQ(Message([&] { c.Remove(&p); }), "(no failure)");
    EXPECT_EQ(Message([&] { c.Remove(nullptr); }), "Velto::ProductController::Remove(): product not in room");
    EXPECT_EQ(Message([] { Velto::ProductController::Find<Velto::Product>(nullptr); }),
              "Velto::ProductController::Find(): nothing to find");
    EXPECT_EQ(Message([&] { c.Later(); }), "Velto::ProductController::Later(): inside a lambda");
    EXPECT_EQ(Message([&] { c(1); }), "Velto::ProductController::operator()(): called");
}

TEST(Assert, FunctionNameStripsReturnTypeQualifiersAndParameters) {
    struct Case {
        const char* signature;
        const char* name;
    };
    // The vector case has spaces and commas inside its return type, so cutting at the first space
    // would not leave A::B::List().
    const Case cases[] = {
        {"void Velto::ProductController::Remove(Velto::Product*)", "Velto::ProductController::Remove()"},
        {"Platform::SceneObject& Platform::Component::Object() const", "Platform::Component::Object()"},
        {"static Platform::Preferences& Platform::Preferences::Instance()", "Platform::Preferences::Instance()"},
        {"std::vector<std::pair<int, int> > A::B::List(int, int)", "A::B::List()"},
        {"T* Platform::SceneObject::GetComponent() const [with T = Velto::Product]",
         "Platform::SceneObject::GetComponent()"},
        {"int main()", "main()"},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::FunctionName(c.signature), c.name) << c.signature;
}

}  // namespace
