#include "WrapperTestSupport.h"

#include <algorithm>

namespace zel::test {

std::unique_ptr<CTestWrapper> CTestWrapper::make(double sampleRate)
{
    ensureProduct();
    auto wrapper = std::make_unique<CTestWrapper>();
    EXPECT_EQ(messageOf(wrapper->init()), "");
    EXPECT_EQ(messageOf(wrapper->start()), "");
    wrapper->setSampleRate(sampleRate);
    wrapper->setChannelCounts(2, 0, 2);
    EXPECT_EQ(messageOf(wrapper->resume()), "");
    return wrapper;
}

Values CTestWrapper::values(const char* name)
{
    CAudioParam& param = getParamCollector()->getParam(CString::concat(CString("plugin.modMain."), name));
    CAudioParamLock lock(param, nullptr);
    const CAudioParamStorage& v = param.getValues();
    if (!v.isInitialised() || v.getGroupCount() < 1)
        return {};
    const double* first = v.getValues(0);
    return Values(first, first + v.getElementCount(0) * v.getLayout().valuesPerElement());
}

Texts CTestWrapper::texts(const char* name)
{
    CAudioParam& param = getParamCollector()->getParam(CString::concat(CString("plugin.modMain."), name));
    CAudioParamLock lock(param, nullptr);
    const CAudioParamStorage& v = param.getValues();
    Texts out;
    for (std::int32_t e = 0; v.isInitialised() && v.getGroupCount() > 0 && e < v.getElementCount(0); ++e)
        out.push_back(str(param.getString(0, e)));
    return out;
}

void CTestWrapper::set(const char* name, double value)
{
    getParamCollector()->getParam(CString::concat(CString("plugin.modMain."), name)).setValue(0, nullptr, nullptr, value);
}

double CTestWrapper::envTime()
{
    CSpinLockGuard guard(getAudioEnv()->getLock());
    return getAudioEnv()->getTime();
}

double CTestWrapper::vizTime()
{
    CSpinLockGuard guard(getAudioEnv()->getLock());
    return getAudioEnv()->getVizTime();
}

std::vector<Values> CTestWrapper::run(const std::vector<Values>& input, std::int32_t blockLength, bool is64Bit,
                                      bool interleaved)
{
    const std::size_t n = input[0].size();
    std::vector<Values> out(2, Values(n));
    std::vector<float> in32(2 * n), out32(2 * n);
    std::vector<double> in64(2 * n), out64(2 * n);
    for (std::size_t start = 0; start < n; start += std::size_t(blockLength)) {
        const std::size_t len = std::min(n - start, std::size_t(blockLength));
        void* inPtr[2];
        void* outPtr[2];
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < len; ++i) {
                const std::size_t at = interleaved ? 2 * i + c : c * n + i;
                in32[at] = float(input[c][start + i]);
                in64[at] = input[c][start + i];
            }
            const std::size_t base = interleaved ? 0 : c * n;
            inPtr[c] = is64Bit ? static_cast<void*>(&in64[base]) : static_cast<void*>(&in32[base]);
            outPtr[c] = is64Bit ? static_cast<void*>(&out64[base]) : static_cast<void*>(&out32[base]);
        }
        CAudioHostBlock block;
        block.input = { inPtr, 2, is64Bit, interleaved };
        block.output = { outPtr, 2, is64Bit, interleaved };
        block.sampleCount = std::int32_t(len);
        process(block);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < len; ++i) {
                const std::size_t at = interleaved ? 2 * i + c : c * n + i;
                out[c][start + i] = is64Bit ? out64[at] : double(out32[at]);
            }
        }
    }
    return out;
}

Values CTestWrapper::play(const Values& input, std::int32_t blockLength, const std::vector<CHostPoint>& points,
                          bool resend)
{
    Values inForce;
    for (std::int32_t p = 0; p < getExtParamCount(); ++p)
        inForce.push_back(getExtParam(p)->getNormalizedValue());
    const std::size_t n = input.size();
    const std::size_t length = std::size_t(blockLength);
    Values out(n), in64(2 * length), out64(2 * length);
    void* inPtr[2] = { in64.data(), in64.data() + length };
    void* outPtr[2] = { out64.data(), out64.data() + length };
    std::size_t next = 0;
    for (std::size_t start = 0; start < n; start += length) {
        const std::size_t len = std::min(n - start, length);
        if (resend) {
            for (std::int32_t p = 0; p < std::int32_t(inForce.size()); ++p)
                queueEvent({ 0, CAudioEvent::kParam, p, inForce[std::size_t(p)] });
        }
        for (; next < points.size() && std::size_t(points[next].sample) < start + len; ++next) {
            const CHostPoint& point = points[next];
            const std::int32_t offset = std::int32_t(std::size_t(point.sample) - start);
            queueEvent({ offset, CAudioEvent::kParam, point.index, point.value });
            inForce[std::size_t(point.index)] = point.value;
        }
        std::copy_n(input.begin() + std::ptrdiff_t(start), len, in64.begin());
        std::copy_n(input.begin() + std::ptrdiff_t(start), len, in64.begin() + std::ptrdiff_t(length));
        CAudioHostBlock block;
        block.input = { inPtr, 2, true, false };
        block.output = { outPtr, 2, true, false };
        block.sampleCount = std::int32_t(len);
        process(block);
        std::copy_n(out64.begin(), len, out.begin() + std::ptrdiff_t(start));
    }
    return out;
}

} // namespace zel::test
