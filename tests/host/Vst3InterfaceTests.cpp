// What a VST3 host reads through the SDK's own interfaces, below JUCE's
// hosting layer: the module's entry points, its factory and the program list.
#include "host/HostedQuellon.h"

#include <dlfcn.h>

// The SDK's headers are not written for JUCE's recommended warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wshadow-field-in-constructor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetPluginFactoryFunction = Steinberg::IPluginFactory* (*) ();

/** The module opened the way the VST3 SDK's Linux hosting does: dlopen,
    ModuleEntry with the handle, and ModuleExit before dlclose. */
class OpenedModule
{
public:
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here, and
    // RTLD_LOCAL keeps the module's symbols out of the global namespace.
    OpenedModule() : handle (dlopen (QUELLON_VST3_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        // On failure every function pointer stays null and entered stays false, which the tests
        // then report; dlerror gives the reason.
        if (handle == nullptr)
            return;

        moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
        getPluginFactory = reinterpret_cast<GetPluginFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        // ModuleEntry runs only if it was found, and its result decides whether the destructor may
        // call ModuleExit.
        entered = moduleEntry != nullptr && moduleEntry (handle);
    }

    // ModuleExit must run before dlclose, while the module's code is still mapped.
    ~OpenedModule()
    {
        if (entered && moduleExit != nullptr)
            moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle;
    ModuleEntryFunction moduleEntry = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    GetPluginFactoryFunction getPluginFactory = nullptr;
    bool entered = false;

    // A copy would call ModuleExit and dlclose twice on the same handle.
    JUCE_DECLARE_NON_COPYABLE (OpenedModule)
};

// String128 is a null-terminated array of 16-bit characters, read here as UTF-16.
juce::String toString (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

TEST (Vst3Module, ExportsTheLinuxEntryPoints)
{
    OpenedModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (module.getPluginFactory, nullptr);
    EXPECT_NE (module.moduleEntry, nullptr);
    EXPECT_NE (module.moduleExit, nullptr);
    EXPECT_TRUE (module.entered);
}

TEST (Vst3Module, FactoryNamesTheVendorWithAnEmptyEmail)
{
    OpenedModule module;
    ASSERT_NE (module.getPluginFactory, nullptr);
    // Passing false makes IPtr adopt the reference GetPluginFactory returns rather than adding
    // one, so it is released exactly once.
    Steinberg::IPtr<Steinberg::IPluginFactory> factory (module.getPluginFactory(), false);
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Ondrel Audio");
    EXPECT_STRNE (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Exact equality also checks that no flag other than kUnicode is set.
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

struct ClassCase
{
    const char* category;
    // The second of the four 32-bit words of the class id, the only word that differs between the
    // component and its controller.
    Steinberg::uint32 idWord2;
};

// JUCE's ordinary class ids: a fixed prefix, then the manufacturer and
// plug-in codes. Hosts file their projects by these ids.
constexpr Steinberg::uint32 idPrefix = 0xABCDEF01;
constexpr Steinberg::uint32 manufacturerCode = 0x4f6e646c; // Ondl
constexpr Steinberg::uint32 pluginCode = 0x514c6e31; // QLn1

TEST (Vst3Module, FactoryHasAnFxComponentAndItsController)
{
    OpenedModule module;
    ASSERT_NE (module.getPluginFactory, nullptr);
    Steinberg::IPtr<Steinberg::IPluginFactory> factory (module.getPluginFactory(), false);
    // The query gives null if the factory does not implement IPluginFactory2, which getClassInfo2
    // needs.
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_EQ (factory->countClasses(), 2);

    // Order matters: class index 0 must be the audio module and index 1 its controller.
    const ClassCase expected[] = { { "Audio Module Class", 0x9182FAEB }, { "Component Controller Class", 0x1234ABCD } };

    for (Steinberg::int32 i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        const auto& c = expected[i];
        EXPECT_STREQ (info.category, c.category);
        EXPECT_STREQ (info.name, "Quellon");
        EXPECT_STREQ (info.vendor, "Ondrel Audio");
        EXPECT_STREQ (info.version, "1.0");
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        // The four words are compared in order, so any difference in prefix, class word or codes
        // fails.
        EXPECT_TRUE (Steinberg::FUID::fromTUID (info.cid)
                     == Steinberg::FUID (idPrefix, c.idWord2, manufacturerCode, pluginCode))
            << c.category;
    }
}

/** Reads the program lists that the component offers through IUnitInfo. */
class ProgramListReader : public juce::ExtensionsVisitor
{
public:
    // getExtensions calls this only for a VST3 instance, so listNames and programNames stay empty
    // for any other format.
    void visitVST3Client (const VST3Client& client) override
    {
        // A component without IUnitInfo leaves both lists empty.
        Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (client.getIComponentPtr());
        if (units == nullptr)
            return;

        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info;
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;

            listNames.add (toString (info.name));
            // Cleared for each list, so programNames ends up holding only the last list's
            // programs; the test separately checks that there is one list.
            programNames.clear();
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                // Zeroed so that a failed getProgramName, whose result is ignored, gives an empty
                // name rather than stray characters.
                Steinberg::Vst::String128 name {};
                units->getProgramName (info.id, program, name);
                programNames.add (toString (name));
            }
        }
    }

    // listNames accumulates every list whose info could be read, in list order.
    juce::StringArray listNames, programNames;
};

TEST_F (HostedQuellon, OneProgramListFactoryPresetsHoldsTheSixPresets)
{
    ProgramListReader reader;
    plugin->getExtensions (reader);

    // A one-element array, so any extra or renamed list fails.
    EXPECT_EQ (reader.listNames, juce::StringArray ("Factory Presets"));
    EXPECT_EQ (reader.programNames, factoryPresetNames);
}
} // namespace
