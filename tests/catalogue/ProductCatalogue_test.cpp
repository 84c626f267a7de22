/*
 * Tests how the product catalogue turns one request for a product into downloads, attaches the
 * results to the product's record and answers the callers. A fake downloader records the requests
 * and lets a test answer them one by one, in any order, with good, broken or failed content.
 * Session hooks stand in for the backend's product records. The catalogue is a process-wide
 * instance, so it is reset around each test. Answers are given synchronously: a callback has run
 * by the time the answering call returns.
 */
#include "catalogue/ProductCatalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/image/ImageEncoding.h"
#include "platform/Log.h"
#include "platform/Texture.h"

using Velto::ProductCatalogue;
using Velto::Data::ProductData;
using Velto::Data::VariationData;
using Velto::Data::VariationGroup;
using Velto::Data::VariationType;
using Type = DownloadManager::DownloadType;
using Bytes = std::vector<uint8_t>;

namespace {

// Makes a real PNG with all channel values at 200. The tests look at the width or at whether it
// decodes, not at the colours.
Bytes Png(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 200);
    return Platform::ImageEncoding::EncodePng(width, height, 4, rgba.data());
}

// One triangle on three vertices, the smallest model that gives a mesh.
const std::string kGoodModel = "o body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// The face refers to vertex 9 while the text defines one vertex, so the file arrives well but does
// not read as a model.
const std::string kBadModel = "v 0 0 0\nf 1 2 9\n";
const Bytes kNotAnImage = {'n', 'o', 'p', 'e'};

// Records what the catalogue asks of the download cache and answers it by hand, with the body
// read as the download cache reads it on its background threads.
struct FakeCache {
    // Keeps the arguments of one downloader call, so that tests can check them later, together
    // with the callback that answers it.
    struct Request {
        std::string command, version, token, calledBy;
        Type type;
        DownloadManager::Kind kind;
        bool cacheDownload, priority, blockInput;
        DownloadManager::DeliveryCallback result;
    };
    std::vector<Request> requests;

    // The returned function holds a pointer to this cache, so the cache must outlive the catalogue
    // that uses it. The fixture sees to that by resetting the catalogue in TearDown, before its
    // members are destroyed.
    ProductCatalogue::Downloader Downloader() {
        return [this](const std::string& command, const std::string& version, bool cacheDownload,
                      const std::string& token, Type type, DownloadManager::Kind kind, bool priority,
                      DownloadManager::DeliveryCallback result, const std::string& calledBy, bool blockInput) {
            requests.push_back({command, version, token, calledBy, type, kind, cacheDownload, priority, blockInput,
                                std::move(result)});
        };
    }
    // With `from` set to an earlier request count, it lists just what was asked since then. Tests
    // use this to see what a second request still fetches.
    std::vector<std::string> Commands(size_t from = 0) const {
        std::vector<std::string> out;
        for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].command);
        return out;
    }
    // Either `text` or `bytes` is set and the other is null. The body goes through the real
    // DownloadManager::Check, so broken content is judged as in the app. The decoded result and
    // the body live until this call ends, so the receiver has to take what it needs during the
    // callback.
    void Deliver(size_t i, const std::string* text, const Bytes* bytes) {
        const Request& r = requests.at(i);
        const DownloadManager::Decoded decoded = DownloadManager::Check(r.kind, text, bytes);
        const std::string empty;
        r.result(DownloadManager::Delivery{true, text ? *text : empty, r.command, r.type, text, bytes, &decoded, false});
    }
    // The payload a healthy backend gives for the command.
    void AnswerGood(size_t i) {
        if (requests.at(i).type == Type::STRING) {
            Deliver(i, &kGoodModel, nullptr);
        } else {
            const Bytes png = Png(2, 2);
            Deliver(i, nullptr, &png);
        }
    }
    void AnswerText(size_t i, const std::string& text) { Deliver(i, &text, nullptr); }
    void AnswerBytes(size_t i, const Bytes& bytes) { Deliver(i, nullptr, &bytes); }
    // A failed delivery carries the message in the place of the text and has no body and no
    // decoded form.
    void Fail(size_t i) {
        const Request& r = requests.at(i);
        const std::string message = "Internal Server Error";
        r.result(DownloadManager::Delivery{false, message, r.command, r.type, nullptr, nullptr, nullptr, false});
    }
    // The leading slash in a suffix matters: "/texture" finds the texture and not
    // "/specularTexture". Without a match the test is marked as failed and the request count is
    // returned, an index that `at` refuses.
    size_t Find(const std::string& suffix, size_t from = 0) const {
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].command.ends_with(suffix)) return i;
        ADD_FAILURE() << "no request ending in " << suffix;
        return requests.size();
    }
};

// The variations start enabled so that tests can see whether the catalogue clears the flag. The
// picture name differs from the variation's name ("Wit" has "Wit_thumb.png"), which shows which of
// the two a request was built from.
std::shared_ptr<VariationGroup> MaterialGroup(const std::string& id, std::vector<std::string> names) {
    auto group = std::make_shared<VariationGroup>();
    group->ID = id;
    group->Name = "Kleur " + id;
    group->Type = VariationType::material;
    for (const std::string& name : names) {
        auto v = std::make_shared<VariationData>();
        v->Name = name;
        v->PictureName = name + "_thumb.png";
        v->IsEnabled = true;
        group->Variations.push_back(v);
    }
    return group;
}

// The groups are shared pointers, so a test that keeps one can watch what the catalogue does to
// it, even though the record was added as a copy. Version "7" makes the product's version
// recognisable in requests.
ProductData Product(const std::string& id, std::vector<std::shared_ptr<VariationGroup>> groups = {}) {
    ProductData p;
    p.ID = id;
    p.Name = "Product " + id;
    p.Version = "7";
    p.VariationGroups() = std::move(groups);
    return p;
}

// Everything attached: the catalogue has nothing to fetch.
void AttachEverything(ProductData& p) {
    p.SetPicture(Platform::Texture::Create(1, 1));
    // An empty list still counts as a model that is present; an unset `Mesh` is what makes the
    // catalogue fetch it.
    p.Geometry->Mesh = std::vector<std::shared_ptr<Platform::Mesh>>{};
    p.Geometry->Texture = Platform::Texture::Create(1, 1);
    p.Geometry->SetSpecularTexture(Platform::Texture::Create(1, 1));
    p.Geometry->SetGlossTexture(Platform::Texture::Create(1, 1));
}

// What a caller got, holding the product's textures and picture as a product in the room or a
// tile would (the record itself lets go of them once its callbacks have run).
struct Answer {
    bool success = false;
    ProductCatalogue::ProductPtr product;
    int calls = 0;
    std::shared_ptr<Platform::Texture> texture, specular, gloss, picture;
    std::vector<std::shared_ptr<Platform::Mesh>> meshes;
    // Lets go of the textures, picture and meshes, as a screen would on closing. `product` is
    // kept, since the record does not hold these files itself once its callbacks have run.
    void Drop() {
        texture = specular = gloss = picture = nullptr;
        meshes.clear();
    }
};

// Copies the files out of the record while the callback runs, because the record releases them
// right after. The answer is captured by reference and must still exist when the downloads finish.
// `calls` lets tests check that a request is answered exactly once.
ProductCatalogue::ProductCallback Into(Answer& answer) {
    return [&answer](bool ok, ProductCatalogue::ProductPtr p) {
        answer.success = ok;
        if (ok && p) {
            answer.texture = p->Geometry->Texture;
            answer.specular = p->Geometry->SpecularTexture();
            answer.gloss = p->Geometry->GlossTexture();
            answer.picture = p->HasPicture() ? p->Picture() : nullptr;
            if (p->Geometry->Mesh) answer.meshes = *p->Geometry->Mesh;
        }
        answer.product = std::move(p);
        ++answer.calls;
    };
}

class ProductCatalogueTest : public ::testing::Test {
protected:
    // Starts from a new catalogue, gives it the fake downloader and installs the hooks. Both
    // lookup hooks answer at once from `backendRecords` and give an empty optional for an unknown
    // id. The first one also notes the id in `metadataAsked`, so a test can see that the backend
    // was consulted.
    void SetUp() override {
        ProductCatalogue::ResetInstance();
        catalogue().SetDownloader(cache.Downloader());
        ProductCatalogue::SessionHooks hooks;
        hooks.token = [] { return std::string("tok-1"); };
        hooks.getProductMetaData = [this](const std::string& id, ProductCatalogue::SessionHooks::RecordCallback done) {
            metadataAsked.push_back(id);
            if (backendRecords.contains(id))
                done(backendRecords.at(id));
            else
                done(std::nullopt);
        };
        hooks.getTestProduct = [this](const std::string& id, ProductCatalogue::SessionHooks::RecordCallback done) {
            if (backendRecords.contains(id))
                done(backendRecords.at(id));
            else
                done(std::nullopt);
        };
        catalogue().SetSessionHooks(hooks);
    }
    // Must come before the members go, as the catalogue holds functions that point to `cache` and
    // to this fixture.
    void TearDown() override { ProductCatalogue::ResetInstance(); }
    ProductCatalogue& catalogue() { return ProductCatalogue::Instance(); }
    void AnswerAllGood(size_t from = 0) {
        // The size is read again on every pass, so requests added by a callback during the loop
        // are answered too.
        for (size_t i = from; i < cache.requests.size(); ++i) cache.AnswerGood(i);
    }

    FakeCache cache;
    std::map<std::string, ProductData> backendRecords;
    std::vector<std::string> metadataAsked;
};

// --- Which files are requested ---

TEST_F(ProductCatalogueTest, FreshProductRequestsEveryFileInTableOrder) {
    catalogue().AddProductMetaData(Product("p1", {MaterialGroup("vg", {"Wit", "Eiken", "Antraciet"})}));
    Answer answer;
    catalogue().FindProductByID("p1", Into(answer));

    // The product's own five files come first, in a fixed order, followed by one picture per
    // variation in the order of the group.
    EXPECT_EQ(cache.Commands(), (std::vector<std::string>{
                                    "/product/p1/picture", "/product/p1/model", "/product/p1/texture",
                                    "/product/p1/specularTexture", "/product/p1/glossTexture",
                                    "/variation/vg/picture/Wit", "/variation/vg/picture/Eiken",
                                    "/variation/vg/picture/Antraciet"}));
    std::vector<std::string> versions, calledBy;
    for (const auto& r : cache.requests) {
        versions.push_back(r.version);
        calledBy.push_back(r.calledBy);
        EXPECT_EQ(r.token, "tok-1");
        EXPECT_TRUE(r.cacheDownload && r.priority && r.blockInput) << r.command;
        EXPECT_EQ(r.type, r.command.ends_with("/model") ? Type::STRING : Type::BYTE) << r.command;
        EXPECT_EQ(r.kind, r.command.ends_with("/model") ? DownloadManager::Kind::Model
                          : r.command.find("picture") != std::string::npos ? DownloadManager::Kind::Picture
                                                                            : DownloadManager::Kind::Texture)
            << r.command;
    }
    // The model and the three textures carry the product's version 7, while the product picture
    // and the variation pictures are asked for with "0". A new product version therefore changes
    // the request for the first four files and not for the pictures.
    EXPECT_EQ(versions, (std::vector<std::string>{"0", "7", "7", "7", "7", "0", "0", "0"}));
    EXPECT_EQ(calledBy[1], "DownloadProduct string");
    EXPECT_EQ(calledBy[2], "DownloadProduct byte");
    // Nothing has been delivered yet, so the caller is still waiting and one download container is
    // active.
    EXPECT_EQ(answer.calls, 0);
    EXPECT_EQ(catalogue().ActiveDownloads().size(), 1u);
}

TEST_F(ProductCatalogueTest, CompletingResetsEveryVariationToDisabled) {
    auto material = MaterialGroup("vg", {"Wit", "Eiken"});
    auto sub = MaterialGroup("sp", {"Kraan"});
    sub->Type = VariationType::subProduct;
    ProductData p = Product("p1", {material, sub});
    // With the product's own files in place, what is left to fetch are the pictures of the
    // material group.
    AttachEverything(p);
    catalogue().AddProductMetaData(p);
    // The empty callback is allowed. The flags are found cleared although no picture has been
    // answered, so the reset does not wait for the downloads. It covers the sub-product group as
    // well, which has nothing to fetch.
    catalogue().FindProductByID("p1", {});
    for (const auto& group : {material, sub})
        for (const auto& v : group->Variations) EXPECT_FALSE(v->IsEnabled) << v->Name;
    // Sub-product groups get no picture requests.
    EXPECT_EQ(cache.Commands(), (std::vector<std::string>{"/variation/vg/picture/Wit", "/variation/vg/picture/Eiken"}));
}

TEST_F(ProductCatalogueTest, CompleteProductWithoutMaterialGroupsIsAnsweredAtOnce) {
    ProductData p = Product("p1");
    AttachEverything(p);
    catalogue().AddProductMetaData(p);
    Answer answer;
    // With nothing to fetch, the callback runs inside this call, so callers must be ready for an
    // answer before FindProductByID returns.
    catalogue().FindProductByID("p1", Into(answer));
    EXPECT_TRUE(cache.requests.empty());
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.product, catalogue().FindProductMetaDataByID("p1"));
    EXPECT_TRUE(catalogue().ActiveDownloads().empty());
}

TEST_F(ProductCatalogueTest, IdsAreEncodedAsSinglePathSegments) {
    catalogue().AddProductMetaData(Product("../a b", {MaterialGroup("g/1", {"Wit/Zwart"})}));
    catalogue().FindProductByID("../a b", {});
    ASSERT_FALSE(cache.requests.empty());
    // The slash becomes %2F and the space %20, while the dots stay. The id "../a b" thus remains
    // one path segment and cannot climb to another path. The group id and the variation name are
    // treated the same way.
    EXPECT_EQ(cache.requests[0].command, "/product/..%2Fa%20b/picture");
    EXPECT_EQ(cache.requests.back().command, "/variation/g%2F1/picture/Wit%2FZwart");
}

// --- Results ---

TEST_F(ProductCatalogueTest, ResultsAreAttachedToTheRecordBeforeItIsHandedOut) {
    auto group = MaterialGroup("vg", {"Wit", "Eiken"});
    catalogue().AddProductMetaData(Product("p1", {group}));
    Answer answer;
    catalogue().FindProductByID("p1", Into(answer));
    AnswerAllGood();

    ASSERT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.success);
    // The caller gets the catalogue's own record, not a copy, so changes made through either
    // pointer are seen by both.
    EXPECT_EQ(answer.product, catalogue().FindProductMetaDataByID("p1"));
    ASSERT_EQ(answer.meshes.size(), 1u);
    EXPECT_TRUE(answer.picture);
    ASSERT_TRUE(answer.texture);
    // Textures are named after the product's name plus the role of the file, here "Product p1" and
    // "_texture".
    EXPECT_EQ(answer.texture->GetName(), "Product p1_texture");
    ASSERT_TRUE(answer.specular);
    EXPECT_EQ(answer.specular->GetName(), "Product p1_specular");
    ASSERT_TRUE(answer.gloss);
    EXPECT_EQ(answer.gloss->GetName(), "Product p1_gloss");
    for (const auto& v : group->Variations) {
        ASSERT_TRUE(v->Picture) << v->Name;
        // The good answer is an image 2 pixels wide, so the width shows that the delivered picture
        // was attached. The group kept by the test shares its variations with the record.
        EXPECT_EQ(v->Picture->GetWidth(), 2);
    }
    EXPECT_TRUE(catalogue().ActiveDownloads().empty());

    // Files that are still held are not fetched again.
    const size_t before = cache.requests.size();
    Answer again;
    catalogue().FindProductByID("p1", Into(again));
    // The first request made five product files and two pictures, seven in all. `answer` still
    // holds the product's files, so the second request asks for the two variation pictures alone.
    EXPECT_EQ(cache.Commands(before), (std::vector<std::string>{"/variation/vg/picture/Wit", "/variation/vg/picture/Eiken"}));
    AnswerAllGood(before);
    EXPECT_EQ(again.texture, answer.texture);
}

// The record lets go of its textures and picture once its callbacks have run: they live as
// long as something shows them, and are decoded again (from the cache) when asked for after.
TEST_F(ProductCatalogueTest, TexturesAreDecodedOnDemandAndReleasedWhenNothingShowsThem) {
    catalogue().AddProductMetaData(Product("p1"));
    Answer shown;
    catalogue().FindProductByID("p1", Into(shown));
    AnswerAllGood();
    ASSERT_TRUE(shown.success);
    const ProductCatalogue::ProductPtr record = catalogue().FindProductMetaDataByID("p1");
    EXPECT_FALSE(record->Geometry->HasTexture()) << "the record does not keep the texture";
    EXPECT_FALSE(record->HasPicture());
    EXPECT_FALSE(record->Geometry->HasMesh()) << "nor the model";
    // A weak pointer watches the texture without keeping it alive, so it can show below when the
    // last holder has let go.
    std::weak_ptr<Platform::Texture> texture = shown.texture;
    ASSERT_FALSE(texture.expired());

    // While shown: a second request gets the same texture without a download.
    const size_t first = cache.requests.size();
    Answer second;
    catalogue().FindProductByID("p1", Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(cache.requests.size(), first);
    // Both answers hold the same texture object, which saves memory and a second decode. It also
    // means that both must drop it before it is freed.
    EXPECT_EQ(second.texture, shown.texture);

    // Nothing shows it any more: freed, and fetched and decoded again when asked for.
    shown.Drop();
    second.Drop();
    EXPECT_TRUE(texture.expired());
    Answer third;
    catalogue().FindProductByID("p1", Into(third));
    // Once nothing holds the files, the record has none of them and the full set of five is
    // requested again, as for a new product.
    EXPECT_EQ(cache.Commands(first), (std::vector<std::string>{"/product/p1/picture", "/product/p1/model",
                                                               "/product/p1/texture", "/product/p1/specularTexture",
                                                               "/product/p1/glossTexture"}));
    AnswerAllGood(first);
    EXPECT_TRUE(third.success);
    EXPECT_TRUE(third.texture);
}

TEST_F(ProductCatalogueTest, RequestsWhileRunningShareOneContainerAndAreAnsweredInCallOrder) {
    catalogue().AddProductMetaData(Product("p1"));
    std::vector<std::string> order;
    catalogue().FindProductByID("p1", [&](bool ok, auto) { order.push_back(ok ? "first" : "first-failed"); });
    catalogue().FindProductByID("p1", [&](bool ok, auto) { order.push_back(ok ? "second" : "second-failed"); });
    // Two callers lead to five requests and not ten, because the second joins the running
    // container.
    EXPECT_EQ(cache.requests.size(), 5u);
    // Leaves the last request open. No caller may be answered while a file is outstanding; the
    // last delivery then answers both, in the order in which they asked.
    for (size_t i = 0; i + 1 < cache.requests.size(); ++i) cache.AnswerGood(i);
    EXPECT_TRUE(order.empty());
    cache.AnswerGood(cache.requests.size() - 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ProductCatalogueTest, UndecodablePicturesStillCountAsDelivered) {
    auto group = MaterialGroup("vg", {"Wit"});
    catalogue().AddProductMetaData(Product("p1", {group}));
    Answer answer;
    Platform::ScopedLogCapture log;
    catalogue().FindProductByID("p1", Into(answer));
    for (size_t i = 0; i < cache.requests.size(); ++i) {
        // The match covers the product's picture and the variation's picture. The model and
        // textures get good answers, so a failure could come from the pictures alone.
        if (cache.requests[i].command.find("picture") != std::string::npos)
            cache.AnswerBytes(i, kNotAnImage);
        else
            cache.AnswerGood(i);
    }
    ASSERT_EQ(answer.calls, 1);
    // A picture is not needed to place the product, so the request succeeds with the picture
    // missing and the log names the variation.
    EXPECT_TRUE(answer.success);
    EXPECT_FALSE(answer.product->HasPicture());
    EXPECT_FALSE(group->Variations[0]->Picture);
    EXPECT_TRUE(log.Contains("tex for Wit is null"));
}

// A failure of one file fails the whole request; what arrived stays attached, and the next
// request asks only for what is still missing (and the variation pictures again).
struct FailureCase {
    // `name` becomes part of the test's name. `failingSuffix` both selects the request to spoil
    // and, added to "/product/p1", gives the command expected from the retry.
    const char* name;
    const char* failingSuffix;
    enum { Transfer, BadModel, BadImage } how;
    const char* logFragment;
};

// gtest finds this function by the argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Adds the case parameter to the fixture, so the parameterised test gets the same SetUp, fake
// cache and reset as the others.
class ProductCatalogueFailureTest : public ProductCatalogueTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProductCatalogueFailureTest, FailsTheRequestKeepsTheRestAndRetriesOnlyWhatIsMissing) {
    const FailureCase& c = GetParam();
    catalogue().AddProductMetaData(Product("p1", {MaterialGroup("vg", {"Wit"})}));
    Answer answer;
    Platform::ScopedLogCapture log;
    catalogue().FindProductByID("p1", Into(answer));
    const size_t failing = cache.Find(c.failingSuffix);
    // All requests are answered, including those after the broken one. The single call checked
    // below shows that later results neither repeat nor undo the failure.
    for (size_t i = 0; i < cache.requests.size(); ++i) {
        if (i != failing)
            cache.AnswerGood(i);
        else if (c.how == FailureCase::Transfer)
            cache.Fail(i);
        else if (c.how == FailureCase::BadModel)
            cache.AnswerText(i, kBadModel);
        else
            cache.AnswerBytes(i, kNotAnImage);
    }
    ASSERT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.product, nullptr);
    EXPECT_TRUE(log.Contains("p1 (Product p1)")) << "the log names the product";
    EXPECT_TRUE(log.Contains(c.logFragment));
    EXPECT_TRUE(catalogue().ActiveDownloads().empty());

    const size_t before = cache.requests.size();
    Answer retry;
    catalogue().FindProductByID("p1", Into(retry));
    // For the failing "/glossTexture" this means two requests: that file and the picture of "Wit".
    // The other four product files arrived the first time and stay attached.
    EXPECT_EQ(cache.Commands(before),
              (std::vector<std::string>{std::string("/product/p1") + c.failingSuffix, "/variation/vg/picture/Wit"}));
    AnswerAllGood(before);
    EXPECT_TRUE(retry.success);
}

// The last argument names each case, so a failure reads as "GlossTransfer" or "ModelUnreadable"
// and not as an index.
INSTANTIATE_TEST_SUITE_P(
    Files, ProductCatalogueFailureTest,
    ::testing::Values(FailureCase{"GlossTransfer", "/glossTexture", FailureCase::Transfer, "failed: Internal Server Error"},
                      FailureCase{"ModelTransfer", "/model", FailureCase::Transfer, "/product/p1/model failed"},
                      FailureCase{"ModelUnreadable", "/model", FailureCase::BadModel, "the model does not read"}),
    [](const auto& info) { return std::string(info.param.name); });

// A texture that arrives but does not decode (no image, a header claiming 60000 x 60000) does
// not fail the product: it completes without that texture, with one line naming product and
// file, and the next request asks for that file again.
TEST_F(ProductCatalogueTest, UndecodableTexturesLeaveTheProductCompleteWithoutThem) {
    struct Case {
        const char* suffix;
        Bytes body;
    };
    // A PNG whose header claims 60000 x 60000 pixels.
    Bytes huge = Png(1, 1);
    // In a PNG the width and height follow 16 bytes of signature and chunk header, four bytes each
    // with the highest byte first. 0xEA60 is 60000, so the tiny image claims a size that must be
    // refused before memory is set aside for it.
    const uint8_t size[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::copy(std::begin(size), std::end(size), huge.begin() + 16);
    const Case cases[] = {{"/texture", kNotAnImage}, {"/specularTexture", huge}, {"/glossTexture", kNotAnImage}};
    for (const Case& c : cases) {
        // The cases share one test, so each starts with a new catalogue and an empty request list.
        // The session hooks are not put back: the record is added by hand and no backend lookup is
        // needed.
        ProductCatalogue::ResetInstance();
        catalogue().SetDownloader(cache.Downloader());
        cache.requests.clear();
        catalogue().AddProductMetaData(Product("p1"));
        Answer answer;
        Platform::ScopedLogCapture log;
        catalogue().FindProductByID("p1", Into(answer));
        const size_t bad = cache.Find(c.suffix);
        for (size_t i = 0; i < cache.requests.size(); ++i) {
            if (i == bad)
                cache.AnswerBytes(i, c.body);
            else
                cache.AnswerGood(i);
        }
        ASSERT_EQ(answer.calls, 1) << c.suffix;
        EXPECT_TRUE(answer.success) << c.suffix;
        EXPECT_EQ(answer.meshes.size(), 1u) << c.suffix;
        // The count of one matters: an undecodable file is reported once, by product and file,
        // without flooding the log.
        EXPECT_EQ(log.Count(std::string("/product/p1") + c.suffix + " does not decode"), 1u) << c.suffix;
        EXPECT_TRUE(log.Contains("p1 (Product p1)")) << c.suffix;
        // While the others are held, only the missing one is asked for again.
        const size_t before = cache.requests.size();
        catalogue().FindProductByID("p1", {});
        // `answer` still holds the files that decoded, so the missing texture is the only one
        // requested.
        EXPECT_EQ(cache.Commands(before), (std::vector<std::string>{std::string("/product/p1") + c.suffix}));
    }
}

// Every result goes to the slot it was requested for, whatever the product's id looks like.
TEST_F(ProductCatalogueTest, ResultsGoToTheirFileWhateverTheIdSays) {
    // The ids look like file names on purpose, and so do the group "picture" and its variation
    // "texture". Code that searched the command for words such as "texture" would put results in
    // the wrong slot.
    for (const std::string id : {"model", "texture-12", "picture1", "glossTexture"}) {
        ProductCatalogue::ResetInstance();
        catalogue().SetDownloader(cache.Downloader());
        cache.requests.clear();
        catalogue().AddProductMetaData(Product(id, {MaterialGroup("picture", {"texture"})}));
        Answer answer;
        catalogue().FindProductByID(id, Into(answer));
        // Each image is of its own width, so the slot it lands in shows where it went.
        int width = 1;
        // Remembers which width was sent for which command. The picture gets 1, the texture 2, the
        // specular texture 3, the gloss texture 4 and the variation picture 5; the model is text
        // and takes no number.
        std::map<std::string, int> widths;
        for (size_t i = 0; i < cache.requests.size(); ++i) {
            if (cache.requests[i].type == Type::STRING) {
                cache.AnswerGood(i);
                continue;
            }
            widths[cache.requests[i].command] = width;
            cache.AnswerBytes(i, Png(width++, 1));
        }
        ASSERT_TRUE(answer.success) << id;
        const ProductData& p = *answer.product;
        const std::string path = "/product/" + id;
        ASSERT_EQ(answer.meshes.size(), 1u) << id;
        ASSERT_TRUE(answer.picture && answer.texture && answer.specular && answer.gloss) << id;
        EXPECT_EQ(answer.picture->GetWidth(), widths[path + "/picture"]) << id;
        EXPECT_EQ(answer.texture->GetWidth(), widths[path + "/texture"]) << id;
        EXPECT_EQ(answer.specular->GetWidth(), widths[path + "/specularTexture"]) << id;
        EXPECT_EQ(answer.gloss->GetWidth(), widths[path + "/glossTexture"]) << id;
        // The variation's command is "/variation/picture/picture/texture": the group id, the fixed
        // path part and then the variation's name.
        EXPECT_EQ(p.VariationGroups()[0]->Variations[0]->Picture->GetWidth(),
                  widths["/variation/picture/picture/texture"])
            << id;
    }
}

// What the download cache decoded on its threads is what the record gets: nothing is decoded
// again on the main thread.
TEST_F(ProductCatalogueTest, DecodedFilesAreAttachedAsTheyArrive) {
    catalogue().AddProductMetaData(Product("p1"));
    Answer answer;
    catalogue().FindProductByID("p1", Into(answer));
    // Keeps the texture sent for each command, so that the checks can compare objects and not just
    // sizes.
    std::map<std::string, std::shared_ptr<Platform::Texture>> sent;
    for (size_t i = 0; i < cache.requests.size(); ++i) {
        const auto& r = cache.requests[i];
        DownloadManager::Decoded decoded;
        const std::string empty;
        if (r.type == Type::STRING) {
            decoded.meshes = {std::make_shared<Platform::Mesh>("body")};
        } else {
            decoded.texture = Platform::Texture::Create(3, 3);
            sent[r.command] = decoded.texture;
        }
        // No body at all: only the decoded form can be used.
        r.result(DownloadManager::Delivery{true, empty, r.command, r.type, nullptr, nullptr, &decoded, false});
    }
    ASSERT_TRUE(answer.success);
    // Equal pointers show that the decoded object itself was attached. A second decode would have
    // made another one.
    EXPECT_EQ(answer.texture, sent["/product/p1/texture"]);
    EXPECT_EQ(answer.gloss, sent["/product/p1/glossTexture"]);
    // The name is given when the texture is attached, so a texture decoded elsewhere gets it too.
    EXPECT_EQ(answer.gloss->GetName(), "Product p1_gloss");
    ASSERT_EQ(answer.meshes.size(), 1u);
    EXPECT_EQ(answer.meshes[0]->GetName(), "body");
}

TEST_F(ProductCatalogueTest, CallbackThatAsksAgainAfterAFailureStartsNewDownloads) {
    ProductData p = Product("p1");
    AttachEverything(p);
    // Leaves one file to fetch, so the request list is short: index 0 is the first attempt and
    // index 1 the retry.
    p.Geometry->Texture = nullptr;
    catalogue().AddProductMetaData(p);
    int attempts = 0;
    bool finalSuccess = false;
    // A named std::function lets the callback pass itself to the next request. On the first
    // failure it asks again from inside the callback; on the second call it stores the result.
    std::function<void(bool, ProductCatalogue::ProductPtr)> retry = [&](bool ok, ProductCatalogue::ProductPtr) {
        ++attempts;
        if (!ok && attempts < 2)
            catalogue().FindProductByID("p1", retry);
        else
            finalSuccess = ok;
    };
    catalogue().FindProductByID("p1", retry);
    cache.Fail(0);
    // The failed container has to leave the active list before its callbacks run. If it were still
    // there, the retry would join it and wait for downloads that have already ended.
    ASSERT_EQ(cache.requests.size(), 2u) << "the retry must not join the finished container";
    cache.AnswerGood(1);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(finalSuccess);
}

// --- A file shared by two products ---

TEST_F(ProductCatalogueTest, SharedVariationPictureCompletesBothProducts) {
    // Two products with the same variation group ask for the same picture commands.
    catalogue().AddProductMetaData(Product("p1", {MaterialGroup("shared", {"Wit", "Eiken"})}));
    catalogue().AddProductMetaData(Product("p2", {MaterialGroup("shared", {"Wit", "Eiken"})}));
    Answer a1, a2;
    catalogue().FindProductByID("p1", Into(a1));
    catalogue().FindProductByID("p2", Into(a2));
    // The cache delivers a merged command once per request, in request order.
    AnswerAllGood();
    EXPECT_EQ(a1.calls, 1);
    EXPECT_EQ(a2.calls, 1);
    EXPECT_TRUE(a1.success);
    EXPECT_TRUE(a2.success);
    EXPECT_TRUE(a2.product->VariationGroups()[0]->Variations[1]->Picture);
    EXPECT_TRUE(catalogue().ActiveDownloads().empty());
}

TEST_F(ProductCatalogueTest, ResultsByCommandGoToTheFirstContainerStillWaitingForIt) {
    catalogue().AddProductMetaData(Product("p1", {MaterialGroup("shared", {"Wit"})}));
    catalogue().AddProductMetaData(Product("p2", {MaterialGroup("shared", {"Wit"})}));
    Answer a1, a2;
    catalogue().FindProductByID("p1", Into(a1));
    catalogue().FindProductByID("p2", Into(a2));
    const Bytes png = Png(2, 2);
    // Delivers the products' own files through DownloadCallback, which gets a command and no hint
    // of which request it answers. Both products are then left waiting for the shared picture and
    // nothing else.
    for (const auto& r : cache.requests)
        if (r.command.find("/variation/") == std::string::npos) {
            if (r.type == Type::STRING)
                catalogue().DownloadCallback(true, kGoodModel, r.command, r.type, &kGoodModel, nullptr);
            else
                catalogue().DownloadCallback(true, "", r.command, r.type, nullptr, &png);
        }
    EXPECT_EQ(a1.calls + a2.calls, 0);
    ASSERT_NE(catalogue().FindDownload("/variation/shared/picture/Wit"), nullptr);
    // Both containers wait for this command. The first delivery completes p1, which asked first;
    // the second goes to p2, as p1 no longer waits.
    catalogue().DownloadCallback(true, "", "/variation/shared/picture/Wit", Type::BYTE, nullptr, &png);
    EXPECT_EQ(a1.calls, 1);
    EXPECT_EQ(a2.calls, 0);
    catalogue().DownloadCallback(true, "", "/variation/shared/picture/Wit", Type::BYTE, nullptr, &png);
    EXPECT_EQ(a2.calls, 1);
    EXPECT_TRUE(a2.success);
    // Nobody asks for it any more: ignored.
    catalogue().DownloadCallback(true, "", "/variation/shared/picture/Wit", Type::BYTE, nullptr, &png);
    // The total stays at two: the surplus delivery neither answers a caller again nor starts
    // anything.
    EXPECT_EQ(a1.calls + a2.calls, 2);
}

// --- The catalogue's records ---

TEST_F(ProductCatalogueTest, FirstRecordOfAnIdStays) {
    ProductData first = Product("p1");
    first.Name = "first";
    ProductData second = Product("p1");
    second.Name = "second";
    catalogue().AddProductMetaData(first);
    catalogue().AddProductMetaData(second);
    catalogue().AddProductMetaData(Product("p2"));
    // The second record for "p1" is ignored and does not replace the first, so pointers already
    // handed out stay valid for that id. The list keeps the order of adding, with "p2" in second
    // place.
    ASSERT_EQ(catalogue().Catalogue().size(), 2u);
    EXPECT_EQ(catalogue().FindProductMetaDataByID("p1")->Name, "first");
    EXPECT_EQ(catalogue().Catalogue()[1]->ID, "p2");
    EXPECT_EQ(catalogue().FindProductMetaDataByID("p3"), nullptr);
}

TEST_F(ProductCatalogueTest, InvokeReadySetsTheFlagAndRaisesReady) {
    int raised = 0;
    auto readyConnection = catalogue().Ready.Add([&] { ++raised; });
    EXPECT_FALSE(catalogue().IsReady());
    catalogue().InvokeReady();
    EXPECT_TRUE(catalogue().IsReady());
    EXPECT_EQ(raised, 1);
    catalogue().Clear();
    // Clear also takes back the ready flag, so the next user's catalogue has to be announced
    // again.
    EXPECT_FALSE(catalogue().IsReady());
}

TEST_F(ProductCatalogueTest, AssigningToAnUnknownProductWritesTheDeveloperLine) {
    Platform::ScopedLogCapture log;
    catalogue().SetMeshForProduct("x", {});
    catalogue().SetTextureForProduct("x", nullptr);
    catalogue().SetSpecularTextureForProduct("x", nullptr);
    catalogue().SetPictureForProduct("x", nullptr);
    EXPECT_EQ(log.Count("Mesh assign: couldn't find product!"), 1u);
    // The texture and the specular texture write the same line, hence two. The messages are
    // compared letter for letter, spelling included, so a change to the logged text must be made
    // here too.
    EXPECT_EQ(log.Count("Tex assign: couldn't find product!"), 2u);
    EXPECT_EQ(log.Count("Picture assign: couln't find ProductData"), 1u);

    catalogue().AddProductMetaData(Product("p1"));
    auto picture = Platform::Texture::Create(3, 3);
    catalogue().SetPictureForProduct("p1", picture);
    // A picture set directly stays on the record; it is let go after callbacks of a request have
    // run, and there are none here.
    EXPECT_EQ(catalogue().FindProductMetaDataByID("p1")->Picture(), picture);
}

// --- Products the catalogue does not hold ---

TEST_F(ProductCatalogueTest, UnknownProductIsFetchedWithoutBeingStored) {
    backendRecords["p9"] = Product("p9");
    Answer answer;
    catalogue().FindProductByID("p9", Into(answer));
    // The id is not in the catalogue, so the record comes from the session hook, which is asked
    // once. From there the downloads run as for a known product.
    EXPECT_EQ(metadataAsked, (std::vector<std::string>{"p9"}));
    EXPECT_EQ(cache.requests.size(), 5u);
    AnswerAllGood();
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.product->ID, "p9");
    // The record belongs to the caller alone. A later request for "p9" would have to ask the
    // backend again.
    EXPECT_EQ(catalogue().FindProductMetaDataByID("p9"), nullptr);
}

TEST_F(ProductCatalogueTest, ProductUnknownToTheBackendFailsWithoutDownloads) {
    Answer answer;
    catalogue().FindProductByID("nope", Into(answer));
    // The hook gives an empty optional, so the caller is told of the failure at once and no file
    // is requested.
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(cache.requests.empty());
}

TEST_F(ProductCatalogueTest, TestProductsUseDownloadPicturesAndAreMatchedByPictureName) {
    auto group = MaterialGroup("vg", {"Wit"});
    ProductData test = Product("t1", {group});
    test.Geometry->Texture = Platform::Texture::Create(1, 1);  // requested anyway
    backendRecords["t1"] = test;
    Answer answer;
    // Test products come from their own hook and skip the check for files already attached: all
    // five are requested although the texture is set. The variation picture is asked for by
    // picture name under "/download/pictures/", not by group and variation.
    catalogue().FindTestProduct("t1", Into(answer));
    EXPECT_EQ(cache.Commands(), (std::vector<std::string>{"/product/t1/picture", "/product/t1/model",
                                                          "/product/t1/texture", "/product/t1/specularTexture",
                                                          "/product/t1/glossTexture",
                                                          "/download/pictures/Wit_thumb.png"}));
    for (const auto& r : cache.requests) EXPECT_EQ(r.calledBy, "findTestProduct");
    AnswerAllGood();
    ASSERT_TRUE(answer.success);
    const auto& variation = answer.product->VariationGroups()[0]->Variations[0];
    EXPECT_TRUE(variation->Picture) << "matched by its picture name";
    // MaterialGroup makes the variation enabled, and it still is. FindProductByID would have
    // cleared the flag.
    EXPECT_TRUE(variation->IsEnabled) << "test products keep their flags";
    EXPECT_TRUE(catalogue().Catalogue().empty());
}

// --- Another user's catalogue ---

TEST_F(ProductCatalogueTest, AfterClearNewRequestsDoNotJoinThePreviousUsersDownloads) {
    catalogue().AddProductMetaData(Product("p1"));
    Answer old;
    catalogue().FindProductByID("p1", Into(old));
    // Clear drops the records while five downloads are still running. Those keep their own hold on
    // the old record, so they can finish after it has left the catalogue.
    catalogue().Clear();
    EXPECT_TRUE(catalogue().Catalogue().empty());

    catalogue().AddProductMetaData(Product("p1"));
    Answer fresh;
    catalogue().FindProductByID("p1", Into(fresh));
    // Five requests for the old record and five for the new one. Had the second caller joined the
    // old container, it would have received the previous user's product.
    ASSERT_EQ(cache.requests.size(), 10u) << "a second set of downloads for the new record";
    AnswerAllGood();
    // The old caller is still answered once, with its own record, so it is not left waiting; the
    // new one gets the record that the catalogue now holds.
    EXPECT_EQ(old.calls, 1);
    EXPECT_EQ(fresh.calls, 1);
    EXPECT_EQ(fresh.product, catalogue().FindProductMetaDataByID("p1"));
    EXPECT_NE(old.product, fresh.product);
}

}  // namespace

namespace {

TEST_F(ProductCatalogueTest, SubProductChoiceBorrowsItsProductsDescription) {
    ProductData tap = Product("tap-design");
    tap.Description = "Designkraan met hendel";
    catalogue().AddProductMetaData(tap);
    VariationData choice;
    // The choice gets no catalogue passed in: Description() finds the product by this id in the
    // shared instance. An id the catalogue does not hold gives an empty text, as the second choice
    // shows.
    choice.SubProductID = "tap-design";
    EXPECT_EQ(choice.Description(), "Designkraan met hendel");
    VariationData unknown;
    unknown.SubProductID = "nope";
    EXPECT_EQ(unknown.Description(), "");
}

}  // namespace
