#include "image/image_recycler.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "image/pixels.h"

namespace vm::image {

struct ImageRecycler::Store {
    struct Buffer {
        size_t bytes = 0;
        uchar* data = nullptr;
    };
    std::mutex lock;  // guards idle
    std::vector<Buffer> idle;
    size_t kept = 0;

    ~Store() {
        for (const Buffer& buffer : idle)
            ::operator delete(buffer.data);
    }
};

namespace {

// What an image's clean-up needs to give its buffer back.
struct Lease {
    std::shared_ptr<ImageRecycler::Store> store;
    uchar* data;
    size_t bytes;
};

void giveBack(void* info) {
    auto* lease = static_cast<Lease*>(info);
    {
        std::lock_guard guard(lease->store->lock);
        if (lease->store->idle.size() < lease->store->kept) {
            lease->store->idle.push_back({lease->bytes, lease->data});
            lease->data = nullptr;
        }
    }
    ::operator delete(lease->data);
    delete lease;
}

}  // namespace

ImageRecycler::ImageRecycler(int kept) : store_(std::make_shared<Store>()) {
    store_->kept = static_cast<size_t>(std::max(kept, 0));
}

QImage ImageRecycler::colorImage(int width, int height) const {
    if (width <= 0 || height <= 0)
        return {};
    const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    uchar* data = nullptr;
    {
        std::lock_guard guard(store_->lock);
        for (auto it = store_->idle.begin(); it != store_->idle.end(); ++it)
            if (it->bytes == bytes) {
                data = it->data;
                store_->idle.erase(it);
                break;
            }
    }
    if (!data) {
        data = static_cast<uchar*>(::operator new(bytes, std::nothrow));
        if (!data)
            return {};
    }
    return QImage(data, width, height, static_cast<qsizetype>(width) * 4, kColorFormat, giveBack,
                  new Lease{store_, data, bytes});
}

QImage ImageRecycler::copyOf(const QImage& image) const {
    QImage copy = colorImage(image.width(), image.height());
    if (copy.isNull())
        return copy;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y),
                    static_cast<size_t>(image.width()) * 4);
    return copy;
}

}  // namespace vm::image
